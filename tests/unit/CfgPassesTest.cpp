// The .cfg backup and restore passes on a real game user folder below a
// temporary documents folder.
#include "RecordingUi.h"
#include "TestFolder.h"

#include "CfgPasses.h"
#include "GamePaths.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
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

// A copy under a shortened name would never be restored: a file whose path
// below the game user folder is longer than 255 characters fails instead,
// and a launch then does not start. 255 characters still go.
TEST_F(CfgPasses, APathLongerThanTheBackupKeepsIsRefusedNotCut)
{
#ifdef _WIN32
    GTEST_SKIP() << "the path is longer than the Windows limit for the file calls";
#else
    // The separator, 100 characters, the separator, then a name of 150 "x",
    // six "é" (two bytes each, one character) and ".cfg": 262 characters.
    const std::string folderName(100, 'd');
    std::string tooLong(150, 'x');
    for (int i = 0; i < 6; ++i)
        tooLong += "\xC3\xA9";
    tooLong += ".cfg";
    put(live(folderName + "/" + tooLong), "long");
    // 1 + 100 + 1 + 153 = 255 characters, 261 bytes.
    const std::string fits = std::string(146, 'y') + "\xC3\xA9\xC3\xA9\xC3\xA9" + ".cfg";
    put(live(folderName + "/" + fits), "fits");

    const auto result = logic::backupPass(mesDocs, true, ui);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.fileCount, 2);
    EXPECT_EQ(sorted(ui.lines),
              sorted({"Sauvegarde de : " + saved(folderName + "/" + tooLong) + " ratée",
                      "Sauvegarde de : " + saved(folderName + "/" + fits) + " réussie",
                      "Sauvegarde de 2 fichiers"}));
    EXPECT_EQ(readText(saved(folderName + "/" + fits)), "fits");
    EXPECT_EQ(testfolder::namesIn(saved(folderName)), std::vector<std::string>{fits});
#endif
}

// A backup folder spelt "torvanesavcfg" is where the copies go (the file
// system finds it so): the walk must not copy it into itself.
TEST_F(CfgPasses, TheBackupFolderInAnotherLetterCaseIsNotBackedUpIntoItself)
{
    const std::string lower = game + "torvanesavcfg";
    put(live("base/etqwconfig.cfg"), "first");
    put(lower + platform::kSep + testfolder::native("base/etqwconfig.cfg"), "an older copy");

    for (int pass = 0; pass < 2; ++pass) {
        RecordingUi fresh;
        const auto result = logic::backupPass(mesDocs, true, fresh);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.files, std::vector<std::string>{live("base/etqwconfig.cfg")});
    }
    EXPECT_EQ(readText(lower + platform::kSep + testfolder::native("base/etqwconfig.cfg")), "first");
    EXPECT_EQ(testfolder::namesIn(lower), std::vector<std::string>{"base"});
    EXPECT_EQ(testfolder::namesIn(game), (std::vector<std::string>{"base", "torvanesavcfg"}));
}

#ifndef _WIN32
// A FIFO named like a .cfg file would block the whole window when opened; a
// dangling link would fail every launch. Both are skipped with a line, are
// not counted, and fail nothing; a link to a real .cfg file is a file.
TEST_F(CfgPasses, EntriesThatAreNoRegularFilesAreSkippedWithALine)
{
    put(live("base/etqwconfig.cfg"), "real");
    const std::string fifo = live("base/pipe.cfg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string dangling = live("base/gone.cfg");
    std::filesystem::create_symlink("nowhere.cfg", testfolder::fsPath(dangling));
    std::filesystem::create_symlink("etqwconfig.cfg", testfolder::fsPath(live("base/linked.cfg")));

    const auto backedUp = logic::backupPass(mesDocs, true, ui);

    EXPECT_TRUE(backedUp.ok);
    EXPECT_EQ(sorted(backedUp.files), sorted({live("base/etqwconfig.cfg"), live("base/linked.cfg")}));
    for (const std::string& path : {fifo, dangling})
        EXPECT_NE(std::find(ui.lines.begin(), ui.lines.end(), path + " n'est pas un fichier ordinaire : ignoré"),
                  ui.lines.end())
            << path;
    EXPECT_EQ(readText(saved("base/linked.cfg")), "real");
    EXPECT_FALSE(testfolder::exists(saved("base/pipe.cfg")));

    // The same in the backup folder, for the restore.
    const std::string savedFifo = saved("base/pipe2.cfg");
    ASSERT_EQ(::mkfifo(savedFifo.c_str(), 0644), 0);
    ui.clear();
    const auto restored = logic::restorePass(mesDocs, true, ui);
    EXPECT_TRUE(restored.ok);
    EXPECT_EQ(restored.fileCount, 2);
    EXPECT_NE(std::find(ui.lines.begin(), ui.lines.end(), savedFifo + " n'est pas un fichier ordinaire : ignoré"),
              ui.lines.end());
}
#endif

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

// Links that lead back into the game user folder (to itself, to a parent, to
// the backup folder) are named once each and not walked again, so a backup
// repeated never copies the backup into itself; a link to a folder out of it
// is walked once, under the link's name, and restored through it.
TEST_F(CfgPasses, EachFolderIsWalkedOnceWhateverLinksLeadToIt)
{
    put(live("autoexec.cfg"), "root");
    put(live("base/etqwconfig.cfg"), "base");
    const std::string elsewhere = put(docs.at("elsewhere/e.cfg"), "elsewhere");
    const std::string inGame = "id Software/Enemy Territory - QUAKE Wars/";
    platform::createDirectory(backup);
    if (!docs.folderLinks(inGame, {
                                      {"loop1", "."},
                                      {"loop2", "."},
                                      {"base/up", ".."},
                                      {"base/saves", testfolder::native("../TorvaneSavCFG")},
                                      {"ext", docs.at("elsewhere")},
                                  }))
        GTEST_SKIP() << "this system makes no links to folders (Wine may not)";
    // A pass that went round would yield without end: stop it, so that the
    // test fails instead of hanging.
    ui.onProcessMessages = [this] {
        if (ui.yields > 1000)
            throw std::runtime_error("the pass does not end");
    };
    const std::vector<std::string> revisits = {
        live("loop1") + " mène à un dossier déjà parcouru : ignoré",
        live("loop2") + " mène à un dossier déjà parcouru : ignoré",
        live("base/up") + " mène à un dossier déjà parcouru : ignoré",
        live("base/saves") + " mène à un dossier déjà parcouru : ignoré",
    };

    for (int run = 1; run <= 2; ++run) {
        ui.clear();
        const auto backedUp = logic::backupPass(mesDocs, true, ui);
        EXPECT_TRUE(backedUp.ok) << run;
        EXPECT_EQ(sorted(backedUp.files),
                  sorted({live("autoexec.cfg"), live("base/etqwconfig.cfg"), live("ext/e.cfg")}))
            << run;
        for (const std::string& line : revisits)
            EXPECT_EQ(std::count(ui.lines.begin(), ui.lines.end(), line), 1) << run << ": " << line;
        EXPECT_EQ(testfolder::namesIn(backup), (std::vector<std::string>{"autoexec.cfg", "base", "ext"}))
            << run;
        EXPECT_EQ(testfolder::namesIn(saved("base")), std::vector<std::string>{"etqwconfig.cfg"}) << run;
    }

    put(elsewhere, "changed");
    ui.clear();
    const auto restored = logic::restorePass(mesDocs, true, ui);
    EXPECT_TRUE(restored.ok);
    EXPECT_EQ(restored.fileCount, 3);
    EXPECT_EQ(readText(elsewhere), "elsewhere");
}

TEST(CfgPassMessages, SuccessNamesTheBackupFolder)
{
    const std::string docs = testfolder::native("/home/player/Documents");
    EXPECT_EQ(logic::backupSucceededMessage(docs),
              "Tous les fichiers CFG ont été sauvegardés dans " + logic::backupFolder(docs));
    EXPECT_STREQ(logic::kBackupFailedMessage, "La sauvegarde a échoué");
}

} // namespace
