// The player's own data: written at once, and carried to another catalogue
// by an export and an import.
#include "LibraryFixture.h"

#include <DemoScannerReport.h>

#include <sstream>

namespace {

using librarytest::LibraryFixture;

using PlayerDataTest = LibraryFixture;

TEST_F(PlayerDataTest, IsWrittenAsSoonAsItIsSet)
{
    demo("a.ndm", "ETQW 1.4");
    demo("b.ndm", "ETQW 1.4 maps/ark");
    open();
    sync();
    auto rows = rowsByPath();
    const std::vector<std::int64_t> both{rows.at("a.ndm").id, rows.at("b.ndm").id};
    catalogue->setFavourite(both, true);
    catalogue->setTags(both, {" clan ", "", "finale", "clan", "deux\nlignes"});
    catalogue->setNote({rows.at("a.ndm").id}, "note « accentuée »\nsur deux lignes");
    catalogue->setFavourite({rows.at("b.ndm").id}, false);
    EXPECT_EQ(catalogue->lastError(), "");

    // Another connection sees it while this one is still open.
    const auto other = openAnother(file, root);
    std::map<std::string, library::DemoRow> seen;
    for (const library::DemoRow& row : other->rows())
        seen[row.name] = row;
    EXPECT_TRUE(seen.at("a.ndm").favourite);
    EXPECT_FALSE(seen.at("b.ndm").favourite);
    EXPECT_EQ(seen.at("a.ndm").tags, (std::vector<std::string>{"clan", "finale", "deux lignes"}));
    EXPECT_EQ(seen.at("b.ndm").tags, seen.at("a.ndm").tags);
    EXPECT_EQ(seen.at("a.ndm").note, "note « accentuée »\nsur deux lignes");
    EXPECT_EQ(seen.at("b.ndm").note, "");

    catalogue->setTags({rows.at("b.ndm").id}, {});
    EXPECT_TRUE(other->rows()[1].tags.empty());
}

// The player data of every row, by fingerprint.
std::map<std::string, std::tuple<bool, std::vector<std::string>, std::string>>
playerData(library::Catalogue& catalogue)
{
    std::map<std::string, std::tuple<bool, std::vector<std::string>, std::string>> data;
    for (const library::DemoRow& row : catalogue.rows())
        data[row.fingerprint] = {row.favourite, row.tags, row.note};
    return data;
}

TEST_F(PlayerDataTest, ExportThenImportOnAnEmptyCatalogueGivesTheSameData)
{
    demo("base/demos/a.ndm", "ETQW 1.4 maps/valley");
    demo("base/demos/b.ndm", "ETQW 1.3 pigmod");
    demo("c.ndm", "maps/ark");
    open();
    sync();
    auto rows = rowsByPath();
    catalogue->setFavourite({rows.at("base/demos/a.ndm").id}, true);
    catalogue->setTags({rows.at("base/demos/a.ndm").id, rows.at("c.ndm").id}, {"clan", "\"guillemets\""});
    catalogue->setNote({rows.at("base/demos/b.ndm").id}, "ligne 1\nligne 2 \\ \t é ☃ 😀");
    std::stringstream exported;
    catalogue->exportJson(exported);
    const auto before = playerData(*catalogue);

    // Another machine: an empty catalogue, the same demos in another folder.
    const std::string elsewhere = temp.folder("autre-machine");
    for (const char* relative : {"base/demos/a.ndm", "base/demos/b.ndm", "c.ndm"})
        temp.file("autre-machine/" + std::string(relative), testfolder::readText(temp.at("root/" + std::string(relative))));
    auto empty = openAnother(temp.at("autre/bibliotheque.sqlite"), elsewhere);
    ASSERT_TRUE(empty->rows().empty());
    std::stringstream input(exported.str());
    EXPECT_EQ(empty->importJson(input).read, 3u);
    EXPECT_EQ(empty->lastError(), "");
    EXPECT_EQ(playerData(*empty), before);

    // The imported rows wait, absent, for their files: a sync finds them.
    for (const library::DemoRow& row : empty->rows())
        EXPECT_EQ(row.state, library::DemoState::Absent);
    const std::atomic<bool> cancel{false};
    librarytest::RecordingObserver observer;
    const library::SyncResult result = empty->sync(observer, cancel);
    EXPECT_EQ(result.moved, 3u);
    EXPECT_EQ(playerData(*empty), before);
    const auto synced = empty->rows();
    ASSERT_EQ(synced.size(), 3u);
    for (const library::DemoRow& row : synced) {
        EXPECT_EQ(row.path.compare(0, elsewhere.size(), elsewhere), 0) << row.path;
        EXPECT_NE(row.state, library::DemoState::Absent);
    }

    // Importing again changes nothing and adds no row.
    std::stringstream again(exported.str());
    EXPECT_EQ(empty->importJson(again).read, 3u);
    EXPECT_EQ(empty->rows().size(), 3u);
    EXPECT_EQ(playerData(*empty), before);
}

TEST_F(PlayerDataTest, ImportMatchesThePathFirstThenTheFingerprintAndSkipsOtherLines)
{
    demo("a.ndm", "ETQW 1.4");
    temp.file("root/copie.ndm", testfolder::readText(temp.at("root/a.ndm")));
    open();
    sync();
    const library::DemoRow a = rowsByPath().at("a.ndm");
    const auto line = [&](const std::string& path, const std::string& fingerprint, const std::string& note) {
        library::DemoRow changed = a;
        changed.path = path;
        changed.fingerprint = fingerprint;
        changed.note = note;
        return library::demoRowJson(changed) + "\n";
    };

    // Elsewhere on the other machine: every row with the fingerprint takes it.
    std::stringstream byFingerprint(line(temp.at("ailleurs/a.ndm"), a.fingerprint, "par l'empreinte"));
    EXPECT_EQ(catalogue->importJson(byFingerprint).read, 1u);
    auto rows = rowsByPath();
    EXPECT_EQ(rows.at("a.ndm").note, "par l'empreinte");
    EXPECT_EQ(rows.at("copie.ndm").note, "par l'empreinte");

    // The same path: that row only, whatever the fingerprint says.
    std::stringstream byPath(line(temp.at("root/copie.ndm"), a.fingerprint, "de la copie")
                             + "pas du JSON\n{\"size\":3}\n\n[\"path\"]\n"
                             + line(temp.at("root/a.ndm"), a.fingerprint, "de l'original")
                             + line(temp.at("perdue.ndm"), "0000000000000003abc", "sans fichier"));
    EXPECT_EQ(catalogue->importJson(byPath).read, 3u);
    rows = rowsByPath();
    EXPECT_EQ(rows.at("a.ndm").note, "de l'original");
    EXPECT_EQ(rows.at("copie.ndm").note, "de la copie");
    ASSERT_EQ(rows.size(), 3u);
    const library::DemoRow& lost = rows.at(temp.at("perdue.ndm"));
    EXPECT_EQ(lost.state, library::DemoState::Absent);
    EXPECT_EQ(lost.note, "sans fichier");
    EXPECT_EQ(lost.version, "1.4");
}

TEST_F(PlayerDataTest, ExportHasTheKeysOfNdminfoAndTheCatalogues)
{
    const std::string path = demo("base/demos/a «x» é.ndm", "ETQW 1.4 pigmod maps/valley maps/ark");
    open();
    sync();
    const library::DemoRow row = catalogue->rows().at(0);
    catalogue->setTags({row.id}, {"clan"});
    catalogue->setNote({row.id}, "dit \"bien\"");
    std::stringstream exported;
    catalogue->exportJson(exported);
    const std::string json = exported.str();
    const std::string expectedStart = "{\"path\":" + logic::jsonString(path) + ",\"size\":"
        + std::to_string(row.size) + ",\"sizeText\":\"0ko\",\"version\":\"1.4\",\"mod\":\"pigmod\","
          "\"maps\":[\"The Ark\",\"Valley\"],\"state\":\"playable\",\"fingerprint\":\""
        + row.fingerprint + "\",\"favourite\":false,\"tags\":[\"clan\"],\"note\":\"dit \\\"bien\\\"\",\"modified\":\"";
    EXPECT_EQ(json.substr(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(json.size(), expectedStart.size() + std::string("2026-12-17T18:30:00Z\"}\n").size()) << json;
}

} // namespace
