// The library's texts for a row: sizes, maps and folders as a player reads
// them.
#include <RowText.h>

#include <platform/Platform.h>

#include <gtest/gtest.h>

namespace {

TEST(RowTextTest, SizesInUnitsOf1024WithThreeDigits)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 o"},
        {1023, "1023 o"},
        {1024, "1,00 Ko"},
        {12'595, "12,3 Ko"},
        {1'023'487, "999 Ko"},
        // Would print as 1000 Ko: the next unit.
        {1'023'488, "0,98 Mo"},
        {68'576'870, "65,4 Mo"},
        {1'207'303'168, "1,12 Go"},
        {5'000'000'000'000ULL, "4,55 To"},
        {UINT64_MAX, "16,0 Eo"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(library::readableSize(bytes), text) << bytes;
}

TEST(RowTextTest, MapsAreSeparatedByCommas)
{
    // 1 The Ark, 5 Quarry; an index no map has (a damaged row) is left out.
    using Maps = std::vector<std::size_t>;
    EXPECT_EQ(library::mapList(Maps{1, 5}), "The Ark, Quarry");
    EXPECT_EQ(library::mapList(Maps{9}), "Valley");
    EXPECT_EQ(library::mapList(Maps{}), "");
    EXPECT_EQ(library::mapList(Maps{1, 99, 5}), "The Ark, Quarry");
}

TEST(RowTextTest, TheFolderIsShownBelowItsRoot)
{
    const std::string s(1, platform::kSep);
    const std::string game = s + "home" + s + "p" + s + "ETQW";
    const std::string archives = s + "mnt" + s + "Archives ETQW";
    const std::vector<library::Root> roots = {
        {game, true, true},
        {archives + s, true, false},
        {archives + s + "2024", true, false},
    };
    const auto folderOf = [&](const std::string& path) {
        library::DemoRow row;
        row.path = path;
        row.name = path.substr(path.rfind(platform::kSep) + 1);
        return library::folderInRoot(row, roots);
    };
    EXPECT_EQ(folderOf(game + s + "base" + s + "demos" + s + "clan" + s + "a.ndm"),
              "Jeu › base" + s + "demos" + s + "clan");
    EXPECT_EQ(folderOf(game + s + "a.ndm"), "Jeu");
    EXPECT_EQ(folderOf(archives + s + "tournoi 2008" + s + "a.ndm"), "Archives ETQW › tournoi 2008");
    // Nested roots: the nearest one names the folder.
    EXPECT_EQ(folderOf(archives + s + "2024" + s + "juin" + s + "a.ndm"), "2024 › juin");
    // A name that only begins like a root is no folder of it.
    EXPECT_EQ(folderOf(game + "2" + s + "a.ndm"), game + "2");
}

// A demo inside an archive: the archive's name, then the folder inside it,
// whichever separator the archive's maker used.
TEST(RowTextTest, AnEntrysFolderIsItsArchiveAndTheFolderInside)
{
    const std::string archive = std::string(1, platform::kSep) + "mnt" + platform::kSep + "tournoi2008.zip";
    const std::pair<const char*, const char*> cases[] = {
        {"finale/demo.ndm", "tournoi2008.zip › finale"},
        {"2008/finale/demo.ndm", "tournoi2008.zip › 2008/finale"},
        {"demo.ndm", "tournoi2008.zip"},
        {"finale\\demo.ndm", "tournoi2008.zip › finale"},
        // A folder named as a demo: its own name is no folder.
        {"finale/dossier.ndm/", "tournoi2008.zip › finale"},
    };
    for (const auto& [entry, folder] : cases) {
        library::DemoRow row;
        row.archive = archive;
        row.entry = entry;
        row.path = archive + platform::kSep + entry;
        EXPECT_EQ(library::entryFolder(row), folder) << entry;
        EXPECT_EQ(library::folderInRoot(row, {}), folder) << entry;
        EXPECT_EQ(library::placeOf(row), archive + " › " + entry);
    }
}

} // namespace
