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

} // namespace
