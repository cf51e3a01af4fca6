// ndminfo over a folder and over archives, and ndminfo --catalogue: the
// library from the command line, with the keys and values of ndminfo --json.
#include "../NoRegularFile.h"
#include "ArchiveSupport.h"
#include "ChildProcess.h"
#include "LibraryFixture.h"

#include <ArchiveReader.h>
#include <DemoScanner.h>
#include <DemoScannerReport.h>

#include <GamePaths.h>
#include <GameVersion.h>

#include <sstream>

namespace {

using librarytest::ChildProcess;
using librarytest::LibraryFixture;

using NdminfoCatalogueTest = LibraryFixture;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') // Windows' text output
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Runs a tool to its end; its output lines, and its error output in `errors`.
std::vector<std::string> runTool(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& outputFile, int expectedStatus, std::string* errors = nullptr)
{
    ChildProcess child(program, arguments, outputFile);
    EXPECT_TRUE(child.started());
    child.readUntil([](const std::string&) { return false; });
    EXPECT_EQ(child.wait(), expectedStatus) << child.output;
    if (errors)
        *errors = child.output;
    return linesOf(testfolder::readText(outputFile));
}

std::vector<std::string> ndminfo(const std::vector<std::string>& arguments, const std::string& outputFile,
                                 int expectedStatus = 0, std::string* errors = nullptr)
{
    return runTool(librarytest::ndminfoProgram(), arguments, outputFile, expectedStatus, errors);
}

std::vector<std::string> libraryroot(const std::vector<std::string>& arguments, const std::string& outputFile,
                                     int expectedStatus = 0, std::string* errors = nullptr)
{
    return runTool(librarytest::toolProgram("libraryroot"), arguments, outputFile, expectedStatus, errors);
}

// The default root the tools give the catalogue, as the catalogue keeps it:
// the game user folder in this user's documents, without its trailing
// separator ("" without one). A catalogue made with it stays as the test
// made it when a tool opens it.
std::string toolsDefaultRoot()
{
    const std::string documents = platform::documentsFolder();
    std::string folder = documents.empty() ? std::string() : logic::gameUserFolder(documents);
    while (!folder.empty() && folder.back() == platform::kSep)
        folder.pop_back();
    return folder;
}

using NdminfoFolderTest = LibraryFixture;

// A folder given is walked in name order, a folder's entries before the
// next entry, and every demo is printed once, in that order, with what the
// scan finds in it and its size: more demos than either of ndminfo's two
// threads takes at a time, so that their lines come from both.
TEST_F(NdminfoFolderTest, PrintsEveryDemoBelowTheFolderInNameOrderWithItsScan)
{
    std::vector<std::string> expected; // paths below the root, with '/', in the order printed
    const auto add = [&](const std::string& relative, const std::string& markers, std::size_t padding = 100) {
        temp.file("root/" + relative, librarytest::demoText(markers, padding));
        expected.push_back(relative);
    };
    add("B.NDM", "ETQW 1.3 maps/ark");
    add("a.ndm", "pigmod ETQW 1.4 maps/valley maps/volcano");
    add("f.ndm/e.Ndm", "etqwpro"); // a folder named as a demo is walked
    for (int i = 0; i < 40; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        add("many/m" + number + ".ndm", i % 3 ? "ETQW 1.2 maps/sewer" : "", 50 * static_cast<std::size_t>(i));
    }
    temp.file("root/notes.txt", "ETQW 1.4");
    temp.file("root/sub/a.ndm.bak", "ETQW 1.4");
    add("sub/c.ndm", "competition maps/quarry");
    add("sub/deeper/d.ndm", std::string(300000, 'z') + "maps/island");
    add("z.ndm", "");
#ifndef _WIN32
    // Links to folders are not walked: neither a loop nor a folder elsewhere.
    temp.file("elsewhere/x.ndm", "ETQW 1.4");
    ASSERT_TRUE(temp.folderLink("root/sub/loop", ".."));
    ASSERT_TRUE(temp.folderLink("root/sub/outside", temp.at("elsewhere")));
#endif

    const std::string output = temp.at("out.txt");
    for (const bool json : {false, true}) {
        std::vector<std::string> arguments{root};
        if (json)
            arguments.insert(arguments.begin(), "--json");
        const auto lines = ndminfo(arguments, output);
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string path = temp.at("root/" + expected[i]);
            const logic::DemoScan scan = logic::scanDemo(path);
            const std::uint64_t size = logic::FileSize64(path);
            EXPECT_EQ(lines[i], json ? logic::demoReportJson(path, size, scan) : logic::demoReportLine(path, size, scan))
                << expected[i];
        }
    }
}

// What cannot be read is said on the error output, with the reason, where
// its line would be; the demos around it are printed all the same, and the
// exit status says that one failed.
TEST_F(NdminfoFolderTest, WhatCannotBeReadIsSaidAndTheRestIsPrinted)
{
    for (int i = 0; i < 20; ++i)
        demo("d" + std::to_string(10 + i) + ".ndm", "ETQW 1.4");
    const std::string output = temp.at("out.txt");
    std::string errors;
#ifdef _WIN32
    const auto lines = ndminfo({root}, output, 0, &errors);
#else
    const std::string fifo = testfolder::fifo(temp, "root/d15x.ndm");
    const auto lines = ndminfo({root}, output, 1, &errors);
    EXPECT_NE(errors.find("ndminfo: Impossible d'ouvrir le fichier \"" + fifo + "\"."), std::string::npos) << errors;
#endif
    ASSERT_EQ(lines.size(), 20u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, lines[i].find('\t')), temp.at("root/d" + std::to_string(10 + i) + ".ndm"));
}

TEST_F(NdminfoCatalogueTest, PrintsEveryRowWithTheKeysOfNdminfoJsonAndItsState)
{
    demo("base/demos/a.ndm", "ETQW 1.4 maps/valley maps/ark");
    demo("pigmod/demos/b.ndm", "pigmod ETQW 1.3 maps/sewer");
    const std::string gone = demo("base/demos/gone.ndm", "ETQW 1.2");
    temp.file("drive/x.ndm", "ETQW 1.0 " + std::string(3000, 'x'));
    open();
    catalogue->addRoot(temp.at("drive"));
    sync();
    catalogue.reset();
    std::filesystem::remove(testfolder::fsPath(gone));
    std::filesystem::rename(testfolder::fsPath(temp.at("drive")), testfolder::fsPath(temp.at("drive-away")));

    const std::string output = temp.at("out.txt");
    const auto catalogueLines = ndminfo({"--catalogue", "--json", "--catalogue-file", file}, output);
    const auto scanLines = ndminfo({"--json", root}, output);
    ASSERT_EQ(catalogueLines.size(), 4u);
    ASSERT_EQ(scanLines.size(), 2u);

    // ndminfo takes the installed version from the registry, as the launcher.
    const std::string aState = logic::ReadGameVersion() == "1.4" ? "playable" : "other-version";
    // The rows in path order: the drive's, then a.ndm, gone.ndm and b.ndm.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"", "offline"}, {scanLines[0], aState}, {"", "absent"}, {scanLines[1], "other-version"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = catalogueLines[i];
        const auto& [scanned, state] = expected[i];
        if (!scanned.empty()) {
            // The same keys and values as ndminfo --json, then the catalogue's own.
            const std::string common = scanned.substr(0, scanned.size() - 1) + ",\"state\":";
            EXPECT_EQ(line.substr(0, common.size()), common);
        }
        EXPECT_NE(line.find(",\"state\":\"" + state + "\",\"fingerprint\":\""), std::string::npos) << line;
        for (const char* key : {"\"favourite\":false,", "\"tags\":[],", "\"note\":\"\",", "\"modified\":\""})
            EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;
    }

    // Without --json: ndminfo's columns and the state.
    const auto textLines = ndminfo({"--catalogue", "--catalogue-file", file}, output);
    ASSERT_EQ(textLines.size(), 4u);
    const auto scanText = ndminfo({root + platform::kSep + "base"}, output);
    ASSERT_EQ(scanText.size(), 1u);
    EXPECT_EQ(textLines[1], scanText[0] + "\t" + aState);
    EXPECT_EQ(textLines[2].substr(textLines[2].rfind('\t')), "\tabsent");
}

TEST_F(NdminfoCatalogueTest, ImportsThePlayersDataThenSyncsAndPrints)
{
    demo("pairs/a/d.ndm", "ETQW 1.4 maps/valley");
    temp.file("root/pairs/b/d.ndm", testfolder::readText(temp.at("root/pairs/a/d.ndm")));
    catalogue = openAnother(file, toolsDefaultRoot());
    catalogue->addRoot(root);
    // Exported on another machine, where the copies were synced and noted;
    // this catalogue has not synced yet.
    const auto exportedRow = [&](const std::string& copy, const std::string& note) {
        library::DemoRow row;
        row.path = testfolder::native("/autre/jeu/pairs/" + copy + "/d.ndm");
        row.fingerprint = "0000000000000002" + std::string(64, copy[0]);
        row.note = note;
        return row;
    };
    library::DemoRow a = exportedRow("a", "la copie a");
    library::DemoRow b = exportedRow("b", "la copie b");
    catalogue.reset();
    {
        // The fingerprint as this machine computes it.
        auto probe = openAnother(temp.at("probe.sqlite"), root);
        librarytest::RecordingObserver observer;
        const std::atomic<bool> cancel{false};
        probe->sync(observer, cancel);
        a.fingerprint = b.fingerprint = probe->rows().at(0).fingerprint;
    }
    const std::string importFile = temp.file("export.json", "[\n" + library::demoRowJson(b) + ",\n"
                                                                + library::demoRowJson(a) + ",\n{\"note\":\"x\"}\n]\n");

    const std::string output = temp.at("out.txt");
    std::string errors;
    const auto lines = ndminfo({"--catalogue", "--json", "--catalogue-file", file, "--import", importFile}, output, 0,
                               &errors);
    // (Windows ends the line with CR LF.)
    EXPECT_NE(errors.find("ndminfo: 3 objets lus : 2 mis de côté (associés à la prochaine actualisation), 1 refusé "
                          "(ligne 4 : pas de chemin (« path »))."),
              std::string::npos)
        << errors;
    ASSERT_EQ(lines.size(), 2u);
    // The path as JSON writes it (Windows' separators escaped), without its quotes.
    const std::string pathInJson = logic::jsonString(testfolder::native("pairs/a/d.ndm"));
    EXPECT_NE(lines[0].find(pathInJson.substr(1, pathInJson.size() - 2)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"note\":\"la copie a\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"note\":\"la copie b\""), std::string::npos) << lines[1];

    // A file that cannot be read: nothing is synced or printed.
    ndminfo({"--catalogue", "--catalogue-file", file, "--import", temp.at("absent.json")}, output, 1, &errors);
    EXPECT_NE(errors.find("cannot read the file to import"), std::string::npos) << errors;
    EXPECT_TRUE(testfolder::readText(output).empty());
}

// ndminfo ARCHIVE: a line per demo inside, named by the archive and the
// entry's path; what cannot be read goes to stderr and makes the status 1,
// and the rest is still printed. A folder's archives are read too.
TEST_F(NdminfoCatalogueTest, ArchivesGivenOrFoundInAFolderListTheirDemos)
{
    const std::string finale = librarytest::demoText("ETQW 1.4 maps/valley pigmod", 2000);
    const std::string old = librarytest::demoText("ETQW 1.2 maps/ark");
    const auto& recipes = librarytest::archiveRecipes();
    const std::string zip = temp.file("root/tournoi2008.zip", librarytest::archiveBytes(recipes[0], {{"finale/demo.ndm", finale}}));
    const std::string tar = temp.file(
        "root/vieux.tar.gz",
        librarytest::archiveBytes(recipes[5], {{"b.ndm", old},
                                               {"inner.zip", librarytest::archiveBytes(recipes[0], {{"x.ndm", old}})},
                                               {"lien.ndm", "", AE_IFLNK, "b.ndm"}}));
    const std::string fake = temp.file("root/faux.zip", librarytest::demoText("ETQW 1.0"));
    demo("a.ndm", "ETQW 1.3");
    // The same demos as files, for the fields ndminfo gives them.
    const std::string output = temp.at("out.txt");
    const auto fieldsOf = [&](const std::string& content) {
        const std::string line = ndminfo({temp.file("unpacked.ndm", content)}, output).at(0);
        return line.substr(line.find('\t'));
    };
    const std::string finaleFields = fieldsOf(finale);
    const std::string oldFields = fieldsOf(old);

    std::string errors;
    const auto lines = ndminfo({root}, output, 1, &errors);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), temp.at("root/a.ndm"));
    EXPECT_EQ(lines[1], zip + " › finale/demo.ndm" + finaleFields);
    EXPECT_EQ(lines[2], tar + " › b.ndm" + oldFields);
    EXPECT_NE(errors.find("ndminfo: " + tar + " › inner.zip: " + library::archivereason::kNestedArchive),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("ndminfo: " + tar + " › lien.ndm: " + library::archivereason::kLink), std::string::npos)
        << errors;
    // A file named as an archive that holds none is passed over in a folder.
    EXPECT_EQ(errors.find("faux.zip"), std::string::npos) << errors;

    const auto json = ndminfo({"--json", zip}, output);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0].rfind("{\"path\":" + logic::jsonString(zip + " › finale/demo.ndm") + ",", 0), 0u) << json[0];
    const std::string keys = library::archiveEntryJson(zip, "finale/demo.ndm") + "}";
    EXPECT_EQ(json[0].substr(json[0].size() - keys.size()), keys);

    // Named, it is inspected as a demo.
    EXPECT_EQ(ndminfo({fake}, output).size(), 1u);
    const std::string whole = testfolder::readText(zip);
    const std::string cut = temp.file("cut.zip", whole.substr(0, whole.size() / 3));
    ndminfo({cut}, output, 1, &errors);
    EXPECT_NE(errors.find("ndminfo: " + cut), std::string::npos) << errors;
}

TEST_F(NdminfoCatalogueTest, CatalogueListsTheArchivesDemosAndSaysWhatItCouldNotRead)
{
    const auto& recipes = librarytest::archiveRecipes();
    const std::string zip = temp.file("root/clan.zip", librarytest::archiveBytes(recipes[0], {
        {"finale/a.ndm", librarytest::demoText("ETQW 1.4 maps/sewer")},
        {"inner.7z", librarytest::archiveBytes(recipes[2], {{"x.ndm", "x"}})}}));
    open();
    catalogue.reset();
    const std::string output = temp.at("out.txt");
    std::string errors;
    const auto lines = ndminfo({"--catalogue", "--catalogue-file", file}, output, 0, &errors);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(zip + " › finale/a.ndm\t", 0), 0u) << lines[0];
    EXPECT_NE(errors.find("ndminfo: " + zip + " › inner.7z : " + library::archivereason::kNestedArchive),
              std::string::npos)
        << errors;
    const auto json = ndminfo({"--catalogue", "--json", "--catalogue-file", file}, output);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_NE(json[0].find(library::archiveEntryJson(zip, "finale/a.ndm") + "}"), std::string::npos) << json[0];
}

TEST_F(NdminfoCatalogueTest, WrongCommandLinesAreRefused)
{
    const std::string output = temp.at("out.txt");
    ndminfo({"--catalogue", root}, output, 2);
    ndminfo({"--progress", root}, output, 2);
    ndminfo({"--catalogue-file", file, root}, output, 2);
    ndminfo({"--import", temp.at("export.json"), root}, output, 2);
    EXPECT_FALSE(testfolder::exists(file));
}

using LibraryRootToolTest = LibraryFixture;

TEST_F(LibraryRootToolTest, AddsListsAndRemovesRoots)
{
    const std::string defaultRoot = toolsDefaultRoot();
    if (defaultRoot.empty())
        GTEST_SKIP() << "no documents folder: the tools have no default root";
    temp.file("archives/old.ndm", librarytest::demoText("ETQW 1.0"));
    temp.file("archives/2024/new.ndm", librarytest::demoText("ETQW 1.4"));
    catalogue = openAnother(file, defaultRoot);
    catalogue.reset();
    const std::string output = temp.at("out.txt");
    const std::string archives = temp.at("archives");
    const std::string recent = temp.at("archives/2024");

    libraryroot({"--catalogue-file", file, archives, recent, temp.at("ailleurs")}, output);
    const auto listed = libraryroot({"--catalogue-file", file, "--list"}, output);
    const bool gameFolderThere = platform::directoryExists(defaultRoot);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          defaultRoot + "\tdefault\t" + (gameFolderThere ? "online" : "offline"),
                          archives + "\tother\tonline", recent + "\tother\tonline",
                          temp.at("ailleurs") + "\tother\toffline"}));

    catalogue = openAnother(file, defaultRoot);
    sync();
    catalogue->setNote({rowsByPath().at(temp.at("archives/old.ndm")).id}, "note");
    catalogue.reset();
    std::string errors;
    EXPECT_EQ(libraryroot({"--catalogue-file", file, "--remove", archives}, output, 0, &errors),
              std::vector<std::string>{archives + "\t1 demos removed (0 favourites, 0 tagged, 1 noted)"});
    EXPECT_EQ(errors, "");
    libraryroot({"--catalogue-file", file, "--remove", defaultRoot}, output, 1, &errors);
    EXPECT_NE(errors.find("est le dossier du jeu : la bibliothèque le parcourt toujours"), std::string::npos)
        << errors;

    catalogue = openAnother(file, defaultRoot);
    std::vector<std::string> roots;
    for (const library::Root& r : catalogue->roots())
        roots.push_back(r.path);
    EXPECT_EQ(roots, (std::vector<std::string>{defaultRoot, recent, temp.at("ailleurs")}));
    const auto rows = catalogue->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].root, recent);

    libraryroot({"--catalogue-file", file, "--list", archives}, output, 2);
    libraryroot({"--catalogue-file", file, "--remove"}, output, 2);
    libraryroot({"--catalogue-file", file}, output, 2);
}

} // namespace
