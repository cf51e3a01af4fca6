// The record of a launch in progress: its text, what reading finds in a
// file, and the exclusive claim that keeps two launchers from launching at
// once.
#include "TestFolder.h"

#include "LaunchRecord.h"

#include <gtest/gtest.h>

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
    record.game = platform::ProcessIdentity{4243, 987654400};
    return record;
}

TEST(LaunchRecordText, ReadsBackWhatItWrites)
{
    const LaunchRecord full = sampleRecord();
    LaunchRecord early = full; // claimed: nothing staged, no game yet
    early.staged.clear();
    early.game.reset();
    LaunchRecord starting = full; // the game is being started
    starting.game = platform::ProcessIdentity{};

    for (const LaunchRecord& record : {full, early, starting}) {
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
    struct Case {
        const char* why;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"another program's file", "[Form1]\nRepPerso=x\n"},
        {"another version", "TorvaneDemoLauncher launch record 2\n" + good.substr(good.find('\n') + 1)},
        {"cut in its last line", good.substr(0, good.size() - 3)},
        {"cut before its first field", good.substr(0, good.find('\n') + 1)},
        {"no launcher", without("launcher=4242 987654321")},
        {"no mod folder", without("moddemo=Base")},
        {"a field twice", good + "moddemo=pigmod\n"},
        {"an unknown field", good + "colour=blue\n"},
        {"a line without '='", good + "garbage\n"},
        {"a bad flag", good + "recursive=yes\n"},
        {"a bad identity", without("launcher=4242 987654321") + "launcher=4242\n"},
        {"a bad escape", without("started=2024-05-01 21:30:00") + "started=a\\tb\n"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(logic::parseLaunchRecord(c.text)) << c.why;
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
