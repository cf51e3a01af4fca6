// The startup's sweep of the temporary files that a killed launcher left
// beside the user's files.
#include "AbandonedFiles.h"
#include "EnvironmentOverride.h"
#include "GamePaths.h"
#include "RecordingUi.h"
#include "TestFolder.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// No process has this number: its files are abandoned.
const std::string kAbandoned = "~torvane-7ffffff0-1234-0.tmp";

std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(AbandonedFiles, TheStartupRemovesThemFromEveryFolderTheLauncherWritesInto)
{
    testfolder::TempFolder dir;
    const testenv::EnvironmentOverride configHome("XDG_CONFIG_HOME", dir.folder("config"));
    const std::string iniPath = dir.at("config/Launcher.ini");
    const std::string mesDocs = dir.folder("Documents");
    const std::string gameUser = "Documents/id Software/Enemy Territory - QUAKE Wars/";
    ASSERT_EQ(logic::gameUserFolder(mesDocs), dir.at(gameUser));

    std::vector<std::string> abandoned = {
        dir.file("config/" + kAbandoned),
        dir.file(gameUser + kAbandoned),
        dir.file(gameUser + "base/" + kAbandoned),
        dir.file(gameUser + "base/demos/" + kAbandoned),
        dir.file(gameUser + "pigmod/" + kAbandoned),
        dir.file(gameUser + "TorvaneSavCFG/base/" + kAbandoned),
    };
    if (const std::string registry = platform::registryFilePath(); !registry.empty())
        abandoned.push_back(dir.file("config/TorvaneDemoLauncher/" + kAbandoned));
    const std::vector<std::string> kept = {
        dir.file(gameUser + "base/" + platform::temporaryFileName()), // this process's own
        dir.file("Documents/" + kAbandoned),                           // not the launcher's folder
        dir.file(gameUser + "base/autoexec.cfg"),
        dir.file(gameUser + "base/~torvane-notes.tmp"),
    };

    testui::RecordingUi ui;
    logic::removeAbandonedTemporaryFiles(iniPath, mesDocs, ui);

    std::vector<std::string> expectedLines;
    for (const std::string& path : abandoned) {
        EXPECT_FALSE(testfolder::exists(path)) << path;
        expectedLines.push_back("Effacement du fichier temporaire abandonné " + path + " réussi");
    }
    for (const std::string& path : kept)
        EXPECT_TRUE(testfolder::exists(path)) << path;
    std::sort(expectedLines.begin(), expectedLines.end());
    std::sort(ui.lines.begin(), ui.lines.end());
    EXPECT_EQ(ui.lines, expectedLines);
    EXPECT_TRUE(ui.messages.empty());
}

// A file named as the launcher names its temporary files is removed only in
// a folder the launcher writes into: by the game user folder's own paths
// (see logic::launcherWritesInto).
TEST(AbandonedFiles, OnlyTheFoldersTheLauncherWritesIntoAreCleaned)
{
    struct Case {
        const char* folder;  // below the game user folder
        bool cleaned;
        const char* why;
    };
    const Case cases[] = {
        {"", true, "the game user folder: a .cfg file there is restored"},
        {"base", true, "a mod folder: demo.cfg is staged there"},
        {"pigmod/demos", true, "a mod's demos folder: the demo is staged there"},
        {"q4mod/Demos", true, "the same in another letter case"},
        {"TorvaneSavCFG/base/configs/deep", true, "the backup folder's tree"},
        {"base/configs", true, "its copies in TorvaneSavCFG are restored there"},
        {"base/configs/deep", true, "the same, deeper"},
        {"base/screenshots", false, "no copy in TorvaneSavCFG: never written"},
        {"base/demos/old", false, "below a demos folder: never written"},
        {"pigmod/maps", false, "a mod's own folder: never written"},
    };
    testfolder::TempFolder dir;
    const std::string mesDocs = dir.folder("Documents");
    const std::string gameUser = "Documents/id Software/Enemy Territory - QUAKE Wars/";
    dir.folder(gameUser + "TorvaneSavCFG/base/configs/deep");
    std::vector<std::string> expectedLines;
    for (const Case& c : cases) {
        const std::string folder = gameUser + c.folder + (*c.folder ? "/" : "");
        const std::string path = dir.file(folder + kAbandoned);
        if (c.cleaned)
            expectedLines.push_back("Effacement du fichier temporaire abandonné " + path + " réussi");
        else
            dir.file(folder + "~torvane-1-2-3.tmp"); // a name the player chose
    }

    testui::RecordingUi ui;
    logic::removeAbandonedTemporaryFiles(dir.at("config/Launcher.ini"), mesDocs, ui);

    for (const Case& c : cases) {
        const std::string folder = gameUser + c.folder + (*c.folder ? "/" : "");
        EXPECT_EQ(testfolder::exists(dir.at(folder + kAbandoned)), !c.cleaned)
            << c.folder << ": " << c.why;
        if (!c.cleaned) {
            EXPECT_TRUE(testfolder::exists(dir.at(folder + "~torvane-1-2-3.tmp"))) << c.folder;
        }
    }
    std::sort(expectedLines.begin(), expectedLines.end());
    std::sort(ui.lines.begin(), ui.lines.end());
    EXPECT_EQ(ui.lines, expectedLines);
}

// The cleanup walks the game user folder's own tree: a folder reached only
// through a link, out of it or back into it, is never cleaned through that
// link, and two links to the folder itself do not keep it walking.
TEST(AbandonedFiles, NeverThroughALinkAndTheWalkEnds)
{
    testfolder::TempFolder dir;
    const std::string mesDocs = dir.folder("Documents");
    const std::string gameUser = "Documents/id Software/Enemy Territory - QUAKE Wars/";
    const std::string inGameUser = dir.file(gameUser + kAbandoned);
    const std::string inBase = dir.file(gameUser + "base/" + kAbandoned);
    const std::vector<std::string> outside = {
        dir.file("elsewhere/" + kAbandoned),
        dir.file("elsewhere/demos/" + kAbandoned),
        dir.file("saves/" + kAbandoned),
    };
    dir.folder(gameUser + "q4mod");
    if (!dir.folderLinks(gameUser, {
                                       {"loop1", "."},
                                       {"loop2", "."},
                                       {"pigmod", dir.at("elsewhere")},            // a mod folder that leads out
                                       {"q4mod/demos", dir.at("elsewhere/demos")}, // a demos folder that leads out
                                       {"TorvaneSavCFG", dir.at("saves")},         // the backup folder, kept elsewhere
                                       {"mymod", "base"},                          // a mod folder that leads back in
                                   }))
        GTEST_SKIP() << "this system makes no links to folders (Wine may not)";

    testui::RecordingUi ui;
    logic::removeAbandonedTemporaryFiles(dir.at("config/Launcher.ini"), mesDocs, ui);

    EXPECT_FALSE(testfolder::exists(inGameUser));
    EXPECT_FALSE(testfolder::exists(inBase));
    for (const std::string& path : outside)
        EXPECT_TRUE(testfolder::exists(path)) << path;
    EXPECT_EQ(sorted(ui.lines),
              sorted({"Effacement du fichier temporaire abandonné " + inGameUser + " réussi",
                      "Effacement du fichier temporaire abandonné " + inBase + " réussi"}));
}

} // namespace
