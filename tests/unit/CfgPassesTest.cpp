// The .cfg backup and restore passes on a real game user folder below a
// temporary documents folder.
#include "RecordingUi.h"
#include "TestFolder.h"

#include "CfgPasses.h"
#include "GamePaths.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using testfolder::readText;
using testfolder::setReadOnly;
using testfolder::TempFolder;
using testui::RecordingUi;

namespace {

std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

class CfgPasses : public testing::Test {
protected:
    // A file below the game user folder.
    std::string live(const std::string& relative) const
    {
        return game + testfolder::native(relative);
    }
    // Its copy below the backup folder.
    std::string saved(const std::string& relative) const
    {
        return backup + platform::kSep + testfolder::native(relative);
    }
    std::string put(const std::string& path, const std::string& text) const
    {
        std::filesystem::create_directories(testfolder::fsPath(path).parent_path());
        testfolder::writeText(path, text);
        return path;
    }

    TempFolder docs;
    const std::string mesDocs = docs.root();
    const std::string game = logic::gameUserFolder(mesDocs);
    const std::string backup = logic::backupFolder(mesDocs);
    RecordingUi ui;
};

TEST_F(CfgPasses, RootAndBaseFilesRoundTrip)
{
    put(live("autoexec.cfg"), "root v1");
    put(live("base/etqwconfig.cfg"), "base v1");
    put(live("base/notes.txt"), "not a cfg");

    const auto backedUp = logic::backupPass(mesDocs, true, ui);
    EXPECT_TRUE(backedUp.ok);
    EXPECT_EQ(backedUp.fileCount, 2);
    EXPECT_EQ(backedUp.dirCount, 0);
    EXPECT_EQ(sorted(backedUp.files), sorted({live("autoexec.cfg"), live("base/etqwconfig.cfg")}));
    EXPECT_EQ(readText(saved("autoexec.cfg")), "root v1");
    EXPECT_EQ(readText(saved("base/etqwconfig.cfg")), "base v1");
    EXPECT_FALSE(testfolder::exists(saved("base/notes.txt")));
    EXPECT_EQ(sorted(ui.lines),
              sorted({"Sauvegarde de : " + saved("autoexec.cfg") + " réussie",
                      "Sauvegarde de : " + saved("base/etqwconfig.cfg") + " réussie",
                      "Sauvegarde de 2 fichiers"}));
    EXPECT_EQ(ui.lines.back(), "Sauvegarde de 2 fichiers");
    EXPECT_GT(ui.yields, 0);

    // The game rewrites one file and the player deletes the other.
    put(live("autoexec.cfg"), "changed by the game");
    std::filesystem::remove(testfolder::fsPath(live("base/etqwconfig.cfg")));
    ui.clear();

    const auto restored = logic::restorePass(mesDocs, true, ui);
    EXPECT_TRUE(restored.ok);
    EXPECT_EQ(restored.fileCount, 2);
    EXPECT_EQ(restored.dirCount, 0);
    EXPECT_EQ(sorted(restored.files),
              sorted({saved("autoexec.cfg"), saved("base/etqwconfig.cfg")}));
    EXPECT_EQ(readText(live("autoexec.cfg")), "root v1");
    EXPECT_EQ(readText(live("base/etqwconfig.cfg")), "base v1");

    // Each attempt line comes right before its outcome.
    const auto lines = ui.lines;
    ASSERT_EQ(lines.size(), 5u);
    for (const char* relative : {"autoexec.cfg", "base/etqwconfig.cfg"}) {
        const auto attempt = std::find(lines.begin(), lines.end(),
                                       "Tentative de restauration de " + saved(relative));
        ASSERT_NE(attempt, lines.end()) << relative;
        ASSERT_NE(attempt + 1, lines.end());
        EXPECT_EQ(attempt[1], "Restauration de : " + live(relative) + " réussie");
    }
    EXPECT_EQ(lines.back(), "Restauration de 2 fichiers");
}

TEST_F(CfgPasses, WithoutRecursionOnlyTheTopFolderIsHandled)
{
    put(live("autoexec.cfg"), "root");
    put(live("base/etqwconfig.cfg"), "base");
    const auto backedUp = logic::backupPass(mesDocs, false, ui);
    EXPECT_EQ(backedUp.files, std::vector<std::string>{live("autoexec.cfg")});
    EXPECT_FALSE(testfolder::exists(saved("base")));

    put(saved("base/etqwconfig.cfg"), "saved base");
    put(live("autoexec.cfg"), "changed");
    const auto restored = logic::restorePass(mesDocs, false, ui);
    EXPECT_EQ(restored.files, std::vector<std::string>{saved("autoexec.cfg")});
    EXPECT_EQ(readText(live("autoexec.cfg")), "root");
    EXPECT_EQ(readText(live("base/etqwconfig.cfg")), "base");
}

TEST_F(CfgPasses, SecondBackupOverwritesAndSkipsTheBackupFolder)
{
    put(live("base/etqwconfig.cfg"), "first");
    // Another letter case of the backup folder's name is not the backup folder.
    put(live("base/torvanesavcfg.cfg"), "own file");
    logic::backupPass(mesDocs, true, ui);
    put(live("base/etqwconfig.cfg"), "second");
    ui.clear();

    const auto again = logic::backupPass(mesDocs, true, ui);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.fileCount, 2);
    EXPECT_EQ(sorted(again.files),
              sorted({live("base/etqwconfig.cfg"), live("base/torvanesavcfg.cfg")}));
    EXPECT_EQ(readText(saved("base/etqwconfig.cfg")), "second");
    EXPECT_EQ(readText(saved("base/torvanesavcfg.cfg")), "own file");
    EXPECT_EQ(ui.lines.back(), "Sauvegarde de 2 fichiers");
    // No copy of the copies.
    EXPECT_FALSE(testfolder::exists(saved("TorvaneSavCFG")));
}

TEST_F(CfgPasses, ReadOnlySourceIsReportedAndNotCopied)
{
    put(live("autoexec.cfg"), "fine");
    const std::string locked = put(live("base/locked.cfg"), "locked");
    setReadOnly(locked, true);

    const auto result = logic::backupPass(mesDocs, true, ui);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.fileCount, 2);  // counted all the same
    EXPECT_EQ(result.dirCount, 0);
    EXPECT_FALSE(testfolder::exists(saved("base/locked.cfg")));
    EXPECT_TRUE(platform::directoryExists(saved("base")));  // made before the test
    EXPECT_EQ(readText(saved("autoexec.cfg")), "fine");      // the walk went on

    const std::string line = locked + " est ReadOnly";
    const auto box = std::find(ui.journal.begin(), ui.journal.end(), "box: " + line);
    ASSERT_NE(box, ui.journal.end());
    ASSERT_NE(box + 1, ui.journal.end());
    EXPECT_EQ(box[1], "log: " + line);
    EXPECT_EQ(std::count_if(ui.journal.begin(), ui.journal.end(),
                            [](const std::string& e) { return e.rfind("box: ", 0) == 0; }),
              1);
}

TEST_F(CfgPasses, NothingToHandleCountsZero)
{
    struct Case {
        const char* what;
        bool makeGameFolder;
    };
    for (const Case c : {Case{"empty game folder", true}, Case{"no game folder", false}}) {
        if (c.makeGameFolder)
            docs.folder("id Software/Enemy Territory - QUAKE Wars/base");
        RecordingUi fresh;
        const auto backedUp = logic::backupPass(mesDocs, true, fresh);
        EXPECT_TRUE(backedUp.ok) << c.what;
        EXPECT_EQ(backedUp.fileCount, 0) << c.what;
        EXPECT_TRUE(backedUp.files.empty()) << c.what;
        EXPECT_EQ(fresh.lines, std::vector<std::string>{"Sauvegarde de 0 fichiers"}) << c.what;
    }

    std::filesystem::remove_all(testfolder::fsPath(backup));
    const auto restored = logic::restorePass(mesDocs, true, ui);
    EXPECT_TRUE(restored.ok);
    EXPECT_EQ(restored.fileCount, 0);
    EXPECT_EQ(ui.lines, std::vector<std::string>{"Restauration de 0 fichiers"});
}

TEST_F(CfgPasses, RestoreFailsWhereTheLiveFolderHasGoneOrTheFileIsReadOnly)
{
    put(live("oldmod/mod.cfg"), "mod");
    put(live("base/locked.cfg"), "saved");
    put(live("autoexec.cfg"), "root");
    logic::backupPass(mesDocs, true, ui);
    std::filesystem::remove_all(testfolder::fsPath(live("oldmod")));
    put(live("base/locked.cfg"), "live");
    setReadOnly(live("base/locked.cfg"), true);
    ui.clear();

    const auto result = logic::restorePass(mesDocs, true, ui);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.fileCount, 3);
    EXPECT_EQ(result.dirCount, 0);
    const auto lines = ui.lines;
    for (const char* relative : {"oldmod/mod.cfg", "base/locked.cfg"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Restauration de : " + live(relative) + " ratée"),
                  lines.end())
            << relative;
    }
    EXPECT_FALSE(testfolder::exists(live("oldmod")));  // the restore makes no folders
    EXPECT_EQ(readText(live("base/locked.cfg")), "live");
    EXPECT_EQ(readText(live("autoexec.cfg")), "root");  // the walk went on
}

TEST_F(CfgPasses, LongRelativePartIsCutOnACharacterBoundary)
{
#ifdef _WIN32
    GTEST_SKIP() << "the path is longer than the Windows limit for the file calls";
#else
    // The separator, 100 characters, the separator, then a name in which the
    // 255th character is an "é" (two bytes): a cut by bytes would split it.
    const std::string folderName(100, 'd');
    std::string name(150, 'x');
    for (int i = 0; i < 6; ++i)
        name += "\xC3\xA9";
    name += ".cfg";
    put(live(folderName + "/" + name), "long");

    const auto result = logic::backupPass(mesDocs, true, ui);
    ASSERT_EQ(result.fileCount, 1);
    const std::string cut = std::string(150, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string target = saved(folderName + "/" + cut);
    EXPECT_EQ(ui.lines.front(), "Sauvegarde de : " + target + " réussie");
    EXPECT_EQ(readText(target), "long");
#endif
}

TEST_F(CfgPasses, APassStartedWhileAnotherYieldsLeavesItsResultsAlone)
{
    put(live("a.cfg"), "a");
    put(live("base/b.cfg"), "b");
    put(live("base/c.cfg"), "c");
    logic::backupPass(mesDocs, true, ui);

    bool nested = false;
    ui.onProcessMessages = [&] {
        if (!nested) {
            nested = true;
            RecordingUi other;
            logic::restorePass(mesDocs, false, other);
        }
    };
    const auto result = logic::backupPass(mesDocs, true, ui);
    EXPECT_TRUE(nested);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.fileCount, 3);
    EXPECT_EQ(result.files.size(), 3u);
}

TEST(CfgPassMessages, SuccessNamesTheBackupFolder)
{
    const std::string docs = testfolder::native("/home/player/Documents");
    EXPECT_EQ(logic::backupSucceededMessage(docs),
              "Tous les fichiers CFG ont été sauvegardés dans " + logic::backupFolder(docs));
    EXPECT_STREQ(logic::kBackupFailedMessage, "La sauvegarde a échoué");
}

} // namespace
