// The record of a launch in progress: its text, what reading finds in a
// file, and the exclusive claim that keeps two launchers from launching at
// once.
#include "TestFolder.h"

#include "LaunchRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using logic::LaunchRecord;
using logic::LaunchRecordFile;
using platform::PublishResult;
using testfolder::TempFolder;

LaunchRecord sampleRecord()
{
    LaunchRecord record;
    record.launcher = {4242, 987654321};
    record.startedAt = "2024-05-01 21:30:00";
    // Paths with blanks, accents, backslashes and even a line break survive.
    record.mesDocs = "C:\\Users\\Zoé\\Mes documents";
    record.modDemo = "Base";
    record.repJeu = "/opt/etqw/";
    record.nomDemo = "/home/p/démos/a\nb=c.ndm";
    record.recursive = false;
    record.playerDemoCfg = true;
    record.staged = {"/home/p/base/demo.cfg", "/home/p/base/demos/TorvaneDemo.ndm"};
    record.backupMade = true;
    record.backedUp = {"\\autoexec.cfg", "/base/etqwconfig.cfg"};
    record.game = platform::ProcessIdentity{4243, 987654400};
    record.gameStartedAt = 1734460100;
    record.lastSeen = 1734460205;
    return record;
}

TEST(LaunchRecordText, ReadsBackWhatItWrites)
{
    const LaunchRecord full = sampleRecord();
    LaunchRecord early = full; // claimed: nothing staged, no game yet
    early.staged.clear();
    early.game.reset();
    early.backupMade = false;
    early.backedUp.clear();
    early.lastSeen.reset();
    early.gameStartedAt.reset();
    LaunchRecord starting = full; // the game is being started
    starting.game = platform::ProcessIdentity{};
    LaunchRecord unfinished = full; // its restore failed for two files
    unfinished.unrestored = {"/base/etqwconfig.cfg", "/a b.cfg"};
    unfinished.gameLeftRunning = true;
    LaunchRecord done = full; // finished, but it could not be removed
    done.done = true;
    LaunchRecord extracted = full; // its demo written out of an archive
    extracted.nomDemo = "C:\\Démos\\tournoi 2008.zip\\finale/a\nb.ndm";
    extracted.archive = "C:\\Démos\\tournoi 2008.zip";
    extracted.entry = "finale/a\nb.ndm";

    for (const LaunchRecord& record : {full, early, starting, unfinished, done, extracted}) {
        const std::string text = logic::formatLaunchRecord(record);
        EXPECT_EQ(text.find('\r'), std::string::npos);
        const auto back = logic::parseLaunchRecord(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, record) << text;
    }
}

TEST(LaunchRecordText, RefusesWhatIsNotAWholeRecordOfThisFormat)
{
    const std::string good = logic::formatLaunchRecord(sampleRecord());
    const auto without = [&good](const std::string& line) {
        std::string text = good;
        text.erase(text.find(line), line.size() + 1);
        return text;
    };
    const auto replaced = [&good](const std::string& line, const std::string& by) {
        std::string text = good;
        text.replace(text.find(line), line.size(), by);
        return text;
    };
    // The text up to a line, that line and what follows left out.
    const auto before = [&good](const std::string& line) { return good.substr(0, good.rfind(line + "\n")); };
    struct Case {
        const char* why;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"another program's file", "[Form1]\nRepPerso=x\n"},
        {"another version", "TorvaneDemoLauncher launch record 9\n" + good.substr(good.find('\n') + 1)},
        {"cut before its first field", good.substr(0, good.find('\n') + 1)},
        {"cut before the fields of the launch", good.substr(0, good.find("recursive="))},
        {"a line after its end", good + "staged=/x\n"},
        {"a bad moment", replaced("lastseen=1734460205", "lastseen=soon")},
        {"a moment with more", replaced("gamestarted=1734460100", "gamestarted=1734460100s")},
        {"a bad mark", before("end") + "done=yes\nend\n"},
        {"no launcher", without("launcher=4242 987654321")},
        {"no mod folder", without("moddemo=Base")},
        {"a field twice", before("end") + "moddemo=pigmod\nend\n"},
        {"an unknown field", before("end") + "colour=blue\nend\n"},
        {"a line without '='", before("end") + "garbage\nend\n"},
        {"a bad flag", replaced("recursive=0", "recursive=yes")},
        {"a bad identity", replaced("launcher=4242 987654321", "launcher=4242")},
        {"a bad escape", replaced("started=2024-05-01 21:30:00", "started=a\\tb")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(logic::parseLaunchRecord(c.text)) << c.why;
}

// A record cut short (damaged after it was written) is read for what it
// says: a cleanup restores the .cfg files whenever its backup was made, even
// without the game line, as the game may have run.
TEST(LaunchRecordText, ARecordCutShortIsReadForWhatItSays)
{
    const std::string good = logic::formatLaunchRecord(sampleRecord());
    struct Case {
        const char* where;
        std::string text;
        std::size_t backedUp;
        bool backupMade;
        bool game;
    };
    const Case cases[] = {
        {"before its end line", good.substr(0, good.rfind("end\n")), 2, true, true},
        {"in its end line", good.substr(0, good.size() - 2), 2, true, true},
        {"before its game line", good.substr(0, good.find("game=")), 2, true, false},
        {"in its game line", good.substr(0, good.find("game=") + 8), 2, true, false},
        {"inside the list of backed-up files", good.substr(0, good.find("backup=/base")), 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const auto record = logic::parseLaunchRecord(c.text);
        ASSERT_TRUE(record) << c.text;
        EXPECT_TRUE(record->cutShort);
        EXPECT_EQ(record->backedUp.size(), c.backedUp);
        EXPECT_EQ(record->backupMade, c.backupMade);
        EXPECT_EQ(record->game.has_value(), c.game);
        EXPECT_EQ(record->mayHaveChangedFiles(), c.backupMade);
    }
    // Whole, a record without its game line means no game was started.
    LaunchRecord staged = sampleRecord();
    staged.game.reset();
    EXPECT_FALSE(logic::parseLaunchRecord(logic::formatLaunchRecord(staged))->mayHaveChangedFiles());
}

// A record of the first format, left by an older launcher, is still
// recovered: its cleanup restores the whole backup folder, as it did then.
TEST(LaunchRecordText, ARecordOfTheFirstFormatIsStillRead)
{
    const std::string older = "TorvaneDemoLauncher launch record 1\n"
                              "launcher=4242 987654321\nstarted=2024-05-01 21:30:00\n"
                              "mesdocs=/home/p/Documents\nmoddemo=base\nrepjeu=/opt/etqw/\n"
                              "nomdemo=/home/p/a.ndm\nrecursive=1\nplayerdemocfg=0\n"
                              "staged=/x/base/demo.cfg\ngame=4243 987654400\n";
    const auto record = logic::parseLaunchRecord(older);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->wholeBackupFolder);
    EXPECT_TRUE(record->mayHaveChangedFiles());
    EXPECT_FALSE(record->cutShort);
    EXPECT_EQ(record->mesDocs, "/home/p/Documents");
    // That format had no end line: a cut is only seen inside a line.
    EXPECT_FALSE(logic::parseLaunchRecord(older.substr(0, older.size() - 3)));
    EXPECT_FALSE(logic::parseLaunchRecord(older + "backup=/a.cfg\n"));
}

TEST(LaunchRecordFile, ClaimsOnceThenReadsUpdatesAndRemoves)
{
    TempFolder dir;
    // The configuration folder does not exist yet on a first run.
    const LaunchRecordFile file(dir.at("config/TorvaneDemoLauncher.launch"));
    EXPECT_EQ(file.read().state, LaunchRecordFile::State::Absent);

    LaunchRecord first = sampleRecord();
    ASSERT_EQ(file.claim(first), PublishResult::Published);
    LaunchRecord second = first;
    second.launcher = {1, 1};
    EXPECT_EQ(file.claim(second), PublishResult::Exists);
    auto reading = file.read();
    ASSERT_EQ(reading.state, LaunchRecordFile::State::Valid);
    EXPECT_EQ(reading.record, first);

    first.staged.push_back("/another/file");
    ASSERT_TRUE(file.update(first));
    EXPECT_EQ(file.read().record, first);
    EXPECT_EQ(testfolder::namesIn(dir.at("config")),
              std::vector<std::string>{"TorvaneDemoLauncher.launch"});

    ASSERT_TRUE(file.remove());
    EXPECT_EQ(file.read().state, LaunchRecordFile::State::Absent);
    EXPECT_EQ(file.claim(second), PublishResult::Published);
}

TEST(LaunchRecordFile, DamagedOrForeignFileReadsAsUnreadable)
{
    TempFolder dir;
    const LaunchRecordFile file(dir.file("TorvaneDemoLauncher.launch", "not a record\n"));
    EXPECT_EQ(file.read().state, LaunchRecordFile::State::Unreadable);
    const LaunchRecordFile folder(dir.folder("folder.launch"));
    EXPECT_EQ(folder.read().state, LaunchRecordFile::State::Unreadable);
}

// Whatever stands in the record's place, a folder or a link to nothing
// included, reads as unreadable (not as absent, which would let a claim
// fail for good), and is set aside under another name beside it.
TEST(LaunchRecordFile, WhatCannotBeReadIsSetAsideBesideIt)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"damaged", [](const std::string& p) { testfolder::writeText(p, "not a record\n"); }},
        {"a folder", [](const std::string& p) { platform::forceDirectories(p + platform::kSep + "inside"); }},
#ifndef _WIN32
        {"a link to nothing",
         [](const std::string& p) { std::filesystem::create_symlink("nowhere", testfolder::fsPath(p)); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const LaunchRecordFile file(dir.at("TorvaneDemoLauncher.launch"));
        c.make(file.path());
        EXPECT_EQ(file.read().state, LaunchRecordFile::State::Unreadable);

        const std::string aside = file.setAside("illisible");

        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(aside.rfind(file.path() + ".illisible-", 0), 0u) << aside;
        EXPECT_TRUE(platform::entryExists(aside));
        EXPECT_EQ(file.read().state, LaunchRecordFile::State::Absent);
        EXPECT_EQ(file.claim(sampleRecord()), PublishResult::Published);
        // A second one the same second gets a name of its own.
        ASSERT_TRUE(file.remove());
        c.make(file.path());
        const std::string second = file.setAside("illisible");
        EXPECT_FALSE(second.empty());
        EXPECT_NE(second, aside);
    }
}

TEST(LaunchRecordFile, ClaimFailsWhereNoFolderCanBeMade)
{
    TempFolder dir;
    dir.file("config", "a file where the folder should be");
    const LaunchRecordFile file(dir.at("config/TorvaneDemoLauncher.launch"));
    EXPECT_EQ(file.claim(sampleRecord()), PublishResult::Failed);
}

TEST(LaunchRecordPath, LiesBesideTheSettingsInTheConfigurationFolder)
{
    EXPECT_EQ(logic::launchRecordPath(),
              platform::userConfigFolder() + platform::kSep + "TorvaneDemoLauncher.launch");
}

} // namespace
