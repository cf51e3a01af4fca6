// The library's search filter and its column sort, over rows made by hand.
#include <Catalogue.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using library::DemoRow;

// Builds a row from the fields the tests care about. State and fingerprint keep their defaults;
// withState sets them where a case needs them.
DemoRow row(const std::string& path, const std::string& version, const std::string& mod,
            std::vector<std::size_t> maps, bool favourite, std::vector<std::string> tags, const std::string& note,
            std::uint64_t size = 0)
{
    DemoRow r;
    r.path = path;
    // The name is what follows the last '/'. In a path without one, rfind gives npos and npos + 1
    // wraps to 0, so the whole path becomes the name.
    r.name = path.substr(path.rfind('/') + 1);
    r.version = version;
    r.mod = mod;
    r.maps = std::move(maps);
    r.favourite = favourite;
    r.tags = std::move(tags);
    r.note = note;
    r.size = size;
    // The root is the same whatever the path, so the folder searched in kRows is what lies below
    // "/d": for the last row, "old/Tournoi 2008".
    r.root = "/d";
    return r;
}

// Takes the row by value and returns the changed copy, so that calls can be nested inside the
// initializer of the const kRows. A row given no fingerprint, as the absent one, is in no set of
// copies.
DemoRow withState(DemoRow r, library::DemoState state, const std::string& fingerprint = {})
{
    r.state = state;
    r.fingerprint = fingerprint;
    return r;
}

using library::DemoState;

// Map indices: 0 Area 22, 1 The Ark, 9 Valley, 10 Volcano.
const std::vector<DemoRow> kRows = {
    withState(row("/d/base/Finale Clan.ndm", "1.4", "", {9}, true, {"clan", "tournoi"}, "Été 2008, belle partie"),
              DemoState::Playable, "f1"),
    withState(row("/d/pigmod/entrainement.ndm", "1.3", "pigmod", {0, 1}, false, {"solo"}, ""),
              DemoState::OtherVersion, "f2"),
    withState(row("/d/etqwpro/match.ndm", "1.4", "etqwpro", {10}, false, {}, "valley rush raté"),
              DemoState::Offline, "f1"),
    withState(row("/d/old/Tournoi 2008/Équipe rouge.ndm", "", "", {}, false, {"Clanwar"}, "Œuvre d'art"),
              DemoState::Absent),
};

// The fingerprints that more than one row has: the first and the third row
// are copies.
const auto kCopies = std::make_shared<const library::TextSet>(library::TextSet{"f1"});

struct FilterCase {
    const char* text;
    std::vector<std::string> names; // the rows kept, in kRows order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase. Without it a failing case would be shown as raw bytes instead of its quoted text.
void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, KeepsTheRowsEveryTermMatches)
{
    library::Filter filter(GetParam().text);
    // Needed before matches() for the "doublon:" cases: the filter cannot tell from a single row
    // whether another one has the same fingerprint. With "f1" in the set, "doublon:oui" keeps the
    // first and third rows.
    filter.setCopies(kCopies);
    std::vector<std::string> kept;
    for (const DemoRow& r : kRows)
        if (filter.matches(r))
            kept.push_back(r.name);
    // Comparing the whole list catches a row kept wrongly as well as one left out.
    EXPECT_EQ(kept, GetParam().names) << "filter: " << GetParam().text;
}

// All terms of a text must match the same row, each wherever it can: "clan tournoi" keeps the last
// row by its tag "Clanwar" and its folder "Tournoi 2008", while "clan solo" keeps none, since no
// row has both. A free word matches inside a text, but "tag:" and "version:" want the whole value:
// "clan" finds "Clanwar", "tag:clan" does not, and "version:1" does not find 1.4. "etat:" matches
// from the start of the state: "hors" finds "hors ligne", "ligne" does not. Quotes keep words
// together and in order.
const FilterCase kFilterCases[] = {
    {"", {"Finale Clan.ndm", "entrainement.ndm", "match.ndm", "Équipe rouge.ndm"}},
    {"   ", {"Finale Clan.ndm", "entrainement.ndm", "match.ndm", "Équipe rouge.ndm"}},
    // Free words: name, maps, mod, tags and note, letter case ignored.
    {"FINALE", {"Finale Clan.ndm"}},
    {"valley", {"Finale Clan.ndm", "match.ndm"}},
    {"ark", {"entrainement.ndm"}},
    {"pigmod", {"entrainement.ndm"}},
    {"clan", {"Finale Clan.ndm", "Équipe rouge.ndm"}},
    {"été", {"Finale Clan.ndm"}},
    {"ÉTÉ", {"Finale Clan.ndm"}},
    {"RATÉ", {"match.ndm"}},
    {"clan tournoi", {"Finale Clan.ndm", "Équipe rouge.ndm"}},
    {"clan solo", {}},
    {"\"belle partie\"", {"Finale Clan.ndm"}},
    {"\"partie belle\"", {}},
    // Terms.
    {"version:1.4", {"Finale Clan.ndm", "match.ndm"}},
    {"version:1", {}},
    {"mod:pigmod", {"entrainement.ndm"}},
    {"MOD:EtqwPro", {"match.ndm"}},
    // A demo that names no mod is of mod "Base", as the table shows it.
    {"mod:base", {"Finale Clan.ndm", "Équipe rouge.ndm"}},
    {"BASE", {"Finale Clan.ndm", "Équipe rouge.ndm"}},
    {"mod:base version:1.4", {"Finale Clan.ndm"}},
    {"map:valley", {"Finale Clan.ndm"}},
    {"map:area", {"entrainement.ndm"}},
    {"tag:clan", {"Finale Clan.ndm"}},
    {"tag:Clanwar", {"Équipe rouge.ndm"}},
    {"tag:cla", {}},
    {"fav:oui", {"Finale Clan.ndm"}},
    {"fav:non", {"entrainement.ndm", "match.ndm", "Équipe rouge.ndm"}},
    {"fav:oui version:1.3", {}},
    {"map:volcano valley", {"match.ndm"}},
    // Accents and letter case never matter, in the text or in the word.
    {"equipe", {"Équipe rouge.ndm"}},
    {"EQUIPE", {"Équipe rouge.ndm"}},
    {"équipé", {"Équipe rouge.ndm"}},
    {"ete", {"Finale Clan.ndm"}},
    {"rate", {"match.ndm"}},
    {"oeuvre", {"Équipe rouge.ndm"}},
    {"entraînement", {"entrainement.ndm"}},
    // The folder below the root, and the state, are searched too.
    {"tournoi", {"Finale Clan.ndm", "Équipe rouge.ndm"}},
    {"2008", {"Finale Clan.ndm", "Équipe rouge.ndm"}},
    {"etqwpro", {"match.ndm"}},
    {"jouable", {"Finale Clan.ndm"}},
    {"absent", {"Équipe rouge.ndm"}},
    {"hors ligne", {"match.ndm"}},
    {"\"autre version\"", {"entrainement.ndm"}},
    {"dossier:tournoi", {"Équipe rouge.ndm"}},
    {"dossier:\"TOURNOI 2008\"", {"Équipe rouge.ndm"}},
    {"dossier:pigmod mod:pigmod", {"entrainement.ndm"}},
    {"etat:jouable", {"Finale Clan.ndm"}},
    {"etat:hors", {"match.ndm"}},
    {"état:\"hors ligne\"", {"match.ndm"}},
    {"etat:autre", {"entrainement.ndm"}},
    {"etat:ligne", {}},
    {"doublon:oui", {"Finale Clan.ndm", "match.ndm"}},
    {"doublon:non", {"entrainement.ndm", "Équipe rouge.ndm"}},
    // What is no term is a word: it matches where the text is.
    {"fav:peut-etre", {}},
    {"map:", {}},
};

// The prefix names this suite "Library/FilterTest", which keeps it apart from the plain TESTs
// below that are also called FilterTest. Test names must still differ between the two kinds,
// because both macros build a class name from suite and test.
INSTANTIATE_TEST_SUITE_P(Library, FilterTest, ::testing::ValuesIn(kFilterCases));

TEST(FilterTest, FoldsLetterCaseAndAccents)
{
    // One letter may fold to two ("Œ" to "oe", "ß" to "ss"), so the folded text can differ in
    // length from the original. In the broken case, \xC3 announces a second byte that 'B' cannot
    // be: the stray byte stays and 'B' is still folded. The literal is cut after \xC3 because a
    // hex escape takes every hex digit that follows, 'B' included.
    const std::pair<std::string, std::string> cases[] = {
        {"Équipe ROUGE", "equipe rouge"},
        {"àâäçèéêëîïôöùûüÿ ÀÂÄÇÈÉÊËÎÏÔÖÙÛÜŸ", "aaaceeeeiioouuuy aaaceeeeiioouuuy"},
        {"Œuvre, cœur, Æther, Straße, Łódź", "oeuvre, coeur, aether, strasse, lodz"},
        // Not letters with marks: kept as they are.
        {"× ÷ € 世界 «»", "× ÷ € 世界 «»"},
        // Broken UTF-8 never stops the fold.
        {std::string("a\xC3") + "B\xFF", std::string("a\xC3") + "b\xFF"},
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(library::searchFolded(text), folded) << text;
}

TEST(FilterTest, SaysWhyATermIsNotUnderstood)
{
    // An empty problem means that the text is understood. The message repeats the term's name as
    // typed, capital included ("Doublon:"), and a term after a good word is reported too. A space
    // ends a term, so "map: valley" is "map:" without a value followed by the word "valley".
    const std::pair<const char*, const char*> cases[] = {
        {"fav:oui clan", ""},
        {"dossier:2008 etat:absent doublon:non", ""},
        {"fav:yes", "« fav: » attend oui ou non"},
        {"clan Doublon:peut-être", "« Doublon: » attend oui ou non"},
        {"version:", "« version: » attend une valeur"},
        {"map: valley", "« map: » attend une valeur"},
        {"note:2008", ""}, // no such term: a word like any other
    };
    for (const auto& [text, problem] : cases)
        EXPECT_EQ(library::Filter(text).problem(), problem) << text;
}

TEST(FilterTest, WithoutCopiesKnownNoRowHasOne)
{
    // The same text keeps this row in the cases above, where setCopies was called; its fingerprint
    // alone does not make it a copy.
    const library::Filter filter("doublon:oui");
    EXPECT_FALSE(filter.matches(kRows[0]));
}

TEST(FilterTest, EmptyOnlyWithoutTerms)
{
    // Spaces make no term, which agrees with the blank text above keeping all the rows.
    EXPECT_TRUE(library::Filter("").empty());
    EXPECT_TRUE(library::Filter("  ").empty());
    EXPECT_FALSE(library::Filter("fav:oui").empty());
}

// Reduces rows to their names so that one comparison checks the whole order. It only tells rows
// apart when their names differ.
std::vector<std::string> namesOf(const std::vector<DemoRow>& rows)
{
    std::vector<std::string> names;
    for (const DemoRow& r : rows)
        names.push_back(r.name);
    return names;
}

TEST(SortRowsTest, SortsByTheColumnAndTiesKeepPathOrder)
{
    std::vector<DemoRow> rows = {
        row("/b/zeta.ndm", "1.4", "", {}, false, {}, "", 300),
        row("/a/Alpha.ndm", "1.3", "", {}, true, {}, "", 100),
        row("/c/beta.ndm", "1.4", "", {}, false, {}, "", 300),
        row("/a/gamma.ndm", "1.4", "", {}, true, {}, "", 200),
    };
    // The same vector is sorted again each time, so every sort starts from the order the last one
    // left. Ties must come from the path and not from that earlier order.
    library::sortRows(rows, library::Column::Name, true);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"Alpha.ndm", "beta.ndm", "gamma.ndm", "zeta.ndm"}));
    library::sortRows(rows, library::Column::Size, false);
    // zeta and beta both have size 300. The name sort left beta first, yet zeta leads here because
    // "/b" comes before "/c": descending order does not turn ties round.
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"zeta.ndm", "beta.ndm", "gamma.ndm", "Alpha.ndm"}));
    library::sortRows(rows, library::Column::Version, true);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"Alpha.ndm", "gamma.ndm", "zeta.ndm", "beta.ndm"}));
    library::sortRows(rows, library::Column::Favourite, false);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"Alpha.ndm", "gamma.ndm", "zeta.ndm", "beta.ndm"}));
    library::sortRows(rows, library::Column::Folder, true);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"Alpha.ndm", "gamma.ndm", "zeta.ndm", "beta.ndm"}));
}

// The columns of texts sort by the text the table shows, letter case and
// accents aside: the mod "Base" for none, the maps one after the other, the
// tags joined.
TEST(SortRowsTest, TextColumnsSortByWhatTheTableShows)
{
    struct Case {
        library::Column column;
        std::vector<std::string> ascending;
    };
    // The maps compare as "Area 22" and "Volcano", "The Ark", "Valley", "Volcano". "Œuvre" sorts
    // as "oeuvre", between "deux" and "zut"; by its raw bytes it would come after "zut".
    const Case cases[] = {
        {library::Column::Mod, {"none.ndm", "base.ndm", "etqwpro.ndm", "pigmod.ndm"}},
        {library::Column::Maps, {"pigmod.ndm", "base.ndm", "none.ndm", "etqwpro.ndm"}},
        {library::Column::Tags, {"none.ndm", "etqwpro.ndm", "base.ndm", "pigmod.ndm"}},
        {library::Column::Note, {"base.ndm", "etqwpro.ndm", "pigmod.ndm", "none.ndm"}},
    };
    // Map indices: 0 Area 22, 1 The Ark, 9 Valley, 10 Volcano.
    const std::vector<DemoRow> rows = {
        row("/d/none.ndm", "", "", {9}, false, {}, "zut"),
        row("/d/pigmod.ndm", "", "pigmod", {0, 10}, false, {"Été", "a"}, "Œuvre"),
        row("/d/etqwpro.ndm", "", "etqwpro", {10}, false, {"b"}, "deux"),
        row("/d/base.ndm", "", "Competition", {1}, false, {"clan", "z"}, "Alpha"),
    };
    for (const Case& c : cases) {
        std::vector<DemoRow> sorted = rows;
        library::sortRows(sorted, c.column, true);
        EXPECT_EQ(namesOf(sorted), c.ascending) << static_cast<int>(c.column);
        library::sortRows(sorted, c.column, false);
        // Descending is the exact reverse only because no two rows share a text in any of these
        // columns; tied rows would stay in path order.
        EXPECT_EQ(namesOf(sorted), std::vector<std::string>(c.ascending.rbegin(), c.ascending.rend()))
            << static_cast<int>(c.column);
    }
}

// Many rows share a folder (letter case aside): they sort together, in path
// order either way, and the folders by their numbers as numbers.
TEST(SortRowsTest, RowsSharingATextStayTogetherInPathOrder)
{
    std::vector<DemoRow> rows;
    for (const char* path :
         {"/d/map10/a.ndm", "/d/map2/c.ndm", "/d/Map2/b.ndm", "/d/map2/a.ndm", "/d/map9/z.ndm", "/d/map10/0.ndm"})
        rows.push_back(row(path, "", "", {}, false, {}, ""));
    // Names would not do here: two of the files are called a.ndm, in different folders.
    const auto pathsOf = [](const std::vector<DemoRow>& sorted) {
        std::vector<std::string> paths;
        for (const DemoRow& r : sorted)
            paths.push_back(r.path);
        return paths;
    };
    library::sortRows(rows, library::Column::Folder, true);
    // "Map2" and "map2" count as one folder, but the path order within it does heed letter case:
    // 'M' comes before 'm', so Map2/b.ndm precedes map2/a.ndm.
    EXPECT_EQ(pathsOf(rows), (std::vector<std::string>{"/d/Map2/b.ndm", "/d/map2/a.ndm", "/d/map2/c.ndm",
                                                       "/d/map9/z.ndm", "/d/map10/0.ndm", "/d/map10/a.ndm"}));
    library::sortRows(rows, library::Column::Folder, false);
    EXPECT_EQ(pathsOf(rows), (std::vector<std::string>{"/d/map10/0.ndm", "/d/map10/a.ndm", "/d/map9/z.ndm",
                                                       "/d/Map2/b.ndm", "/d/map2/a.ndm", "/d/map2/c.ndm"}));
}

// Rows move whole to their places, whatever cycles the order makes of them
// (rows already in place, pairs, long cycles).
TEST(SortRowsTest, EveryRowMovesWholeToItsPlace)
{
    // The position each name 0 to 11 starts at: 0 and 7 in place, 1 and 2
    // swapped, the others in one cycle.
    const std::size_t startsAt[] = {0, 2, 1, 4, 5, 6, 8, 7, 9, 10, 11, 3};
    // Each slot is filled through startsAt, which must therefore hold every position from 0 to 11
    // exactly once.
    std::vector<DemoRow> rows(std::size(startsAt));
    for (std::size_t name = 0; name < std::size(startsAt); ++name) {
        // Padded to two digits, so that the order of the names is that of the numbers: "n02"
        // before "n10".
        const std::string text = "n" + std::string(name < 10 ? "0" : "") + std::to_string(name);
        // Every field set here derives from the number, so a field left behind by a move shows up
        // below. The remainder keeps map indices from 0 to 10: row 11 takes 0 again.
        rows[startsAt[name]] = row("/d/" + text + ".ndm", "1.4", "", {name % 11}, name % 2 == 0, {text}, text, name);
    }
    library::sortRows(rows, library::Column::Name, true);
    ASSERT_EQ(rows.size(), std::size(startsAt));
    for (std::size_t name = 0; name < rows.size(); ++name) {
        const DemoRow& r = rows[name];
        const std::string text = "n" + std::string(name < 10 ? "0" : "") + std::to_string(name);
        EXPECT_EQ(r.name, text + ".ndm");
        EXPECT_EQ(r.path, "/d/" + text + ".ndm");
        EXPECT_EQ(r.note, text);
        EXPECT_EQ(r.tags, std::vector<std::string>{text});
        EXPECT_EQ(r.maps, std::vector<std::size_t>{name % 11});
        EXPECT_EQ(r.size, name);
        EXPECT_EQ(r.favourite, name % 2 == 0);
    }
}

TEST(SortRowsTest, NamesSortInTheOrderOfTheirNumbers)
{
    std::vector<DemoRow> rows;
    // The twenty nines exceed the largest 64-bit integer (about 1.8e19), so the order cannot rest
    // on converting the digits to one.
    for (const char* name : {"demo_10.ndm", "Demo_9.ndm", "demo_010.ndm", "demo_1b.ndm", "demo_1.ndm", "demo_100.ndm",
                             "démo_2.ndm", "demo_.ndm", "demo_99999999999999999999.ndm", "demo_19.ndm"})
        rows.push_back(row(std::string("/d/") + name, "", "", {}, false, {}, ""));
    library::sortRows(rows, library::Column::Name, true);
    // 10 and 010 have the same value, and the one without the leading zero comes first, although
    // path order would put 010 ahead.
    const std::vector<std::string> ascending{"demo_.ndm",      "demo_1.ndm",   "demo_1b.ndm",
                                             "démo_2.ndm",     "Demo_9.ndm",   "demo_10.ndm",
                                             "demo_010.ndm",   "demo_19.ndm",  "demo_100.ndm",
                                             "demo_99999999999999999999.ndm"};
    EXPECT_EQ(namesOf(rows), ascending);
    library::sortRows(rows, library::Column::Name, false);
    // A full reversal, 10 and 010 included, shows that those two are ordered by name and not
    // treated as a tie, which would keep its path order.
    EXPECT_EQ(namesOf(rows), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

} // namespace
