// ndminfo --catalogue: the library from the command line, with the keys and
// values of ndminfo --json.
#include "ChildProcess.h"
#include "LibraryFixture.h"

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

// Runs ndminfo to its end; its output lines.
std::vector<std::string> ndminfo(const std::vector<std::string>& arguments, const std::string& outputFile,
                                 int expectedStatus = 0)
{
    ChildProcess child(librarytest::ndminfoProgram(), arguments, outputFile);
    EXPECT_TRUE(child.started());
    child.readUntil([](const std::string&) { return false; });
    EXPECT_EQ(child.wait(), expectedStatus) << child.output;
    return linesOf(testfolder::readText(outputFile));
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

TEST_F(NdminfoCatalogueTest, WrongCommandLinesAreRefused)
{
    const std::string output = temp.at("out.txt");
    ndminfo({"--catalogue", root}, output, 2);
    ndminfo({"--progress", root}, output, 2);
    ndminfo({"--catalogue-file", file, root}, output, 2);
    EXPECT_FALSE(testfolder::exists(file));
}

} // namespace
