#include "LaunchTestSupport.h"
#include "RecordingUi.h"
#include "LaunchWatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using testfolder::exists;
using testfolder::readText;
using testfolder::writeText;
using launchtest::GameFolders;
using logic::LaunchRecord;
using logic::LaunchRecordFile;
using logic::LaunchWatch;
using platform::ProcessIdentity;
using testui::RecordingUi;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(GameParametersTest, PlayTheStagedDemoOfTheModAndRunTheScriptWhenAsked)
{
    struct Case {
        const char* mod;
        bool avecDemoCfg;
        const char* parameters;
        std::vector<std::string> arguments; // as the game receives them
    };
    const Case cases[] = {
        {"Base", true, "+set fs_game Base +playnetdemo \"TorvaneDemo.ndm\" +exec demo.cfg",
         {"+set", "fs_game", "Base", "+playnetdemo", "TorvaneDemo.ndm", "+exec", "demo.cfg"}},
        {"pigmod", true, "+set fs_game pigmod +playnetdemo \"TorvaneDemo.ndm\" +exec demo.cfg",
         {"+set", "fs_game", "pigmod", "+playnetdemo", "TorvaneDemo.ndm", "+exec", "demo.cfg"}},
        {"pigmod", false, "+set fs_game pigmod +playnetdemo \"TorvaneDemo.ndm\"",
         {"+set", "fs_game", "pigmod", "+playnetdemo", "TorvaneDemo.ndm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        const std::string parameters = logic::gameParameters(c.mod, c.avecDemoCfg);
        EXPECT_EQ(parameters, c.parameters);
        EXPECT_EQ(platform::splitCommandLine(parameters), c.arguments);
    }
}

// The window's timers with a QTimer's rules: enabling an enabled timer keeps
// its count running. Each call is written to the shared journal.
class FakeTimers : public logic::WatchTimers {
public:
    explicit FakeTimers(std::vector<std::string>& journal) : journal_(journal) {}
    void enableTimer2() override { set(timer2, "Timer2 on"); }
    void disableTimer2() override { timer2 = false; journal_.push_back("Timer2 off"); }
    void enableTimer1() override { set(timer1, "Timer1 on"); }
    void disableTimer1() override { timer1 = false; journal_.push_back("Timer1 off"); }

    bool timer1 = false;
    bool timer2 = false;

private:
    void set(bool& timer, const char* event)
    {
        timer = true;
        journal_.push_back(event);
    }
    std::vector<std::string>& journal_;
};

struct Started {
    std::string program;
    std::string parameters;
    std::string workingFolder;
};

// The processes of the fake system: launchers and games, each alive or not.
struct FakeProcesses {
    std::set<std::pair<std::uint64_t, std::uint64_t>> alive;

    void set(const ProcessIdentity& process, bool running)
    {
        if (running)
            alive.insert({process.id, process.startTime});
        else
            alive.erase({process.id, process.startTime});
    }
    bool running(const ProcessIdentity& process) const
    {
        return alive.count({process.id, process.startTime}) > 0;
    }
};

const ProcessIdentity kThisLauncher{100, 1};
const ProcessIdentity kOtherLauncher{101, 1};
const ProcessIdentity kGame{200, 2};

// One launcher's watch on a game user folder, with the game, the processes
// and the console window faked; its record lies in a folder of the test.
class LaunchWatchTest : public testing::Test {
protected:
    logic::GameControl control(const ProcessIdentity& self)
    {
        logic::GameControl game;
        game.self = self;
        game.start = [this](const std::string& program, const std::string& parameters,
                            const std::string& folder) {
            started.push_back({program, parameters, folder});
            processes.set(kGame, true);
            if (onStart)
                onStart();
            return logic::GameProcess{kGame, [this] { return processes.running(kGame); }};
        };
        game.processRunning = [this](const ProcessIdentity& p) { return processes.running(p); };
        game.consoleWindowPresent = [this] { return windowPresent; };
        game.pause = [this](unsigned ms) { pauses.push_back(ms); };
        return game;
    }

    // Launches, lets the start delay run out and has one poll see the game.
    void launchAndSeeTheGame()
    {
        const auto staging = watch.launch(game.stagingFields(), true);
        ASSERT_TRUE(staging && staging->ok);
        watch.Timer2Timer();
        windowPresent = true;
        watch.Timer1Timer();
    }

    // The game's window goes and its process ends.
    void gameCloses()
    {
        windowPresent = false;
        processes.set(kGame, false);
    }

    // From now on each yield to the event loop polls again, as Timer1 would
    // tick there; none of these polls may end the watch.
    void pollAtEveryYield()
    {
        ui.onProcessMessages = [this] {
            ++nestedPolls;
            EXPECT_FALSE(watch.Timer1Timer());
        };
    }

    // The log lines from `first` on.
    std::vector<std::string> linesFrom(std::size_t first) const
    {
        return std::vector<std::string>(ui.lines.begin() + static_cast<long>(first), ui.lines.end());
    }

    std::size_t count(const std::string& line) const
    {
        return static_cast<std::size_t>(std::count(ui.lines.begin(), ui.lines.end(), line));
    }

    std::string scriptDeletion(const std::string& outcome) const
    {
        return "Effacement de " + game.repJeu + "demo.cfg " + outcome;
    }

    std::string demoDeletion(const std::string& outcome) const
    {
        return "Effacement de la démo " + game.demo + " dans le répertoire " +
            game.inGame("base/demos/TorvaneDemo.ndm ") + outcome;
    }

    LaunchRecordFile::Reading record() const { return LaunchRecordFile(recordPath).read(); }

    GameFolders game;
    std::string recordPath = game.temp.at("config/TorvaneDemoLauncher.launch");
    RecordingUi ui;
    FakeTimers timers{ui.journal};
    FakeProcesses processes;
    std::vector<Started> started;
    std::vector<unsigned> pauses;
    std::function<void()> onStart;
    bool windowPresent = false;
    int nestedPolls = 0;
    LaunchWatch watch{ui, timers, control(kThisLauncher), recordPath};
};

TEST_F(LaunchWatchTest, AcceptedLaunchRecordsItselfArmsTheDelayAndStartsTheGame)
{
    const auto result = watch.launch(game.stagingFields(), true);

    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->modDemo, "base");
    EXPECT_EQ(ui.lines.back(), "Lancement de la démo");
    EXPECT_TRUE(timers.timer2);
    EXPECT_FALSE(timers.timer1);
    EXPECT_FALSE(watch.gameSeen());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, game.repJeu + "etqw.exe");
    EXPECT_EQ(started[0].parameters, logic::gameParameters("base", true));
    EXPECT_EQ(started[0].workingFolder, game.repJeu);
    EXPECT_THAT(ui.messages, IsEmpty());

    // The record says who follows the launch, what it staged and which game
    // it started, so that a later start can finish it.
    EXPECT_TRUE(watch.followsALaunch());
    const auto reading = record();
    ASSERT_EQ(reading.state, LaunchRecordFile::State::Valid);
    EXPECT_EQ(reading.record.launcher, kThisLauncher);
    EXPECT_EQ(reading.record.mesDocs, game.mesDocs);
    EXPECT_EQ(reading.record.modDemo, "base");
    EXPECT_EQ(reading.record.repJeu, game.repJeu);
    EXPECT_EQ(reading.record.nomDemo, game.demo);
    EXPECT_TRUE(reading.record.recursive);
    EXPECT_FALSE(reading.record.playerDemoCfg);
    EXPECT_THAT(reading.record.staged, ElementsAre(game.inGame("base/demo.cfg"),
                                                   game.inGame("base/demos/TorvaneDemo.ndm")));
    EXPECT_EQ(reading.record.game, kGame);
    EXPECT_FALSE(reading.record.startedAt.empty());
}

TEST_F(LaunchWatchTest, RefusedLaunchShowsTheProblemAndTouchesNoTimer)
{
    const auto result = watch.launch(game.stagingFields("base", "1.2"), true);

    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_THAT(ui.messages,
                ElementsAre("Version du jeu : 1.4  Version de la démo : 1.2",
                            "Problème, merci d'envoyer le contenu de la console à "
                            "support@torvane.example.org"));
    EXPECT_EQ(ui.journal.back(), "log: Problème lors de la sauvegarde");
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(timers.timer1 || timers.timer2);
    EXPECT_FALSE(watch.followsALaunch());
    EXPECT_EQ(record().state, LaunchRecordFile::State::Absent);
}

TEST_F(LaunchWatchTest, GameSeenThreeTimesThenClosedIsCleanedUp)
{
    ASSERT_TRUE(watch.launch(game.stagingFields(), true));
    // The game rewrites a .cfg while it runs.
    writeText(game.inGame("base/etqwconfig.cfg"), "changed by the game");
    watch.Timer2Timer();
    EXPECT_TRUE(timers.timer1);
    EXPECT_FALSE(timers.timer2);
    const std::size_t first = ui.lines.size();

    EXPECT_FALSE(watch.Timer1Timer()); // not up yet: the poll goes on
    windowPresent = true;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(watch.Timer1Timer());
    gameCloses();
    const auto result = watch.Timer1Timer();

    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->restore.fileCount, 2);
    const auto lines = linesFrom(first);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 4),
                ElementsAre("Le jeu est lancé ... 1", "Le jeu est lancé ... 2",
                            "Le jeu est lancé ... 3",
                            "Le jeu est fermé, lancement de la restauration ..."));
    EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
                ElementsAre("Restauration de 2 fichiers", scriptDeletion("réussi"),
                            demoDeletion("réussi")));
    EXPECT_THAT(ui.messages, IsEmpty());
    EXPECT_FALSE(timers.timer1);
    EXPECT_THAT(pauses, ElementsAre(1000u));
    EXPECT_FALSE(exists(game.inGame("base/demo.cfg")));
    EXPECT_FALSE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    EXPECT_TRUE(watch.gameSeen()); // kept until the next launch
    EXPECT_FALSE(watch.followsALaunch());
    EXPECT_EQ(record().state, LaunchRecordFile::State::Absent);
}

// The game counts as closed once its process has ended and no console
// window remains, whichever goes first.
TEST_F(LaunchWatchTest, TheGameIsClosedOnceItsProcessHasEndedAndNoWindowRemains)
{
    struct Step {
        bool window;
        bool process;
        bool cleanedUp;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"closed before the first poll", {{false, false, true}}},
        {"console closed, process still saving", {{true, true, false}, {false, true, false}, {false, false, true}}},
        {"process gone, its console still up", {{true, true, false}, {true, false, false}, {false, false, true}}},
        {"never showed a window", {{false, true, false}, {false, true, false}, {false, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolders folders;
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        LaunchWatch caseWatch{caseUi, caseTimers, control(kThisLauncher),
                              folders.temp.at("TorvaneDemoLauncher.launch")};
        ASSERT_TRUE(caseWatch.launch(folders.stagingFields(), true));
        caseWatch.Timer2Timer();
        for (const Step& step : c.steps) {
            windowPresent = step.window;
            processes.set(kGame, step.process);
            EXPECT_EQ(caseWatch.Timer1Timer().has_value(), step.cleanedUp);
        }
        EXPECT_FALSE(caseWatch.followsALaunch());
        EXPECT_FALSE(exists(folders.inGame("base/demos/TorvaneDemo.ndm")));
        EXPECT_EQ(std::count(caseUi.lines.begin(), caseUi.lines.end(),
                             "Le jeu est fermé, lancement de la restauration ..."),
                  1);
    }
}

// A game started by hand after the demo's game had gone is not taken for it:
// the watch ended with its own game, so the play's changes stay.
TEST_F(LaunchWatchTest, AGameStartedLaterBySomeoneElseIsNeverTakenForTheDemo)
{
    ASSERT_TRUE(watch.launch(game.stagingFields(), true));
    processes.set(kGame, false); // closed at once, before the first poll
    watch.Timer2Timer();
    ASSERT_TRUE(watch.Timer1Timer());

    windowPresent = true; // the player's own game
    writeText(game.inGame("base/etqwconfig.cfg"), "the player's own play");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(watch.Timer1Timer());
    windowPresent = false;
    EXPECT_FALSE(watch.Timer1Timer());

    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "the player's own play");
    EXPECT_EQ(count("Le jeu est lancé ... 1"), 0u);
    EXPECT_EQ(count("Restauration de 2 fichiers"), 1u);
}

TEST_F(LaunchWatchTest, StagedDemoDeletedByHandFailsTheCleanupAfterTimer1IsOff)
{
    ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
    std::filesystem::remove(testfolder::fsPath(game.inGame("base/demos/TorvaneDemo.ndm")));
    gameCloses();

    const auto result = watch.Timer1Timer();

    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    const std::string problem = logic::problemMessage();
    EXPECT_THAT(std::vector<std::string>(ui.journal.end() - 4, ui.journal.end()),
                ElementsAre("log: " + scriptDeletion("réussi"), "log: " + demoDeletion("a échoué"),
                            "Timer1 off", "box: " + problem));
    // The launch is over all the same: the next one may start.
    EXPECT_EQ(record().state, LaunchRecordFile::State::Absent);
}

TEST_F(LaunchWatchTest, EveryCleanupStepRunsAfterAFailure)
{
    ASSERT_TRUE(watch.launch(game.stagingFields(), true));
    std::filesystem::remove(testfolder::fsPath(game.inGame("base/demo.cfg")));

    const auto result = logic::CleanupDemo(record().record, ui, [this](unsigned ms) { pauses.push_back(ms); });

    EXPECT_FALSE(result.ok);
    EXPECT_THAT(std::vector<std::string>(ui.lines.end() - 2, ui.lines.end()),
                ElementsAre(scriptDeletion("a échoué"), demoDeletion("réussi")));
    EXPECT_THAT(pauses, ElementsAre(1000u));
    EXPECT_FALSE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
}

TEST_F(LaunchWatchTest, PollDuringARunningCleanupStartsNoSecondOne)
{
    ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
    gameCloses();
    // The restore pass yields to the event loop, where Timer1 ticks again.
    pollAtEveryYield();

    ASSERT_TRUE(watch.Timer1Timer());

    EXPECT_GT(nestedPolls, 0);
    EXPECT_EQ(count("Le jeu est fermé, lancement de la restauration ..."), 1u);
    EXPECT_EQ(count(scriptDeletion("réussi")), 1u);
    EXPECT_THAT(pauses, ElementsAre(1000u));
}

TEST_F(LaunchWatchTest, PollDuringTheStagingNeitherLogsNorCleansUp)
{
    // A tick of Timer1 that arrives while the staging backs up the files,
    // with no game started yet.
    pollAtEveryYield();

    ASSERT_TRUE(watch.launch(game.stagingFields(), true));

    EXPECT_GT(nestedPolls, 0);
    EXPECT_EQ(count("Le jeu est fermé, lancement de la restauration ..."), 0u);
    EXPECT_TRUE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
}

// Pressing "Lancer la démo" again during the game (or "Sauvegarde des CFG",
// which asks launchInProgress) must not back up the files the game changed
// over the only good copy.
TEST_F(LaunchWatchTest, ASecondLaunchDuringTheGameIsRefusedAndTouchesNothing)
{
    ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
    writeText(game.inGame("base/etqwconfig.cfg"), "changed by the game");
    writeText(game.demo, "another demo");
    ui.clear();

    EXPECT_TRUE(watch.launchInProgress());
    EXPECT_FALSE(watch.launch(game.stagingFields(), true));

    EXPECT_THAT(ui.messages, ElementsAre(logic::kLaunchInProgressMessage));
    EXPECT_THAT(ui.lines, ElementsAre(logic::kLaunchInProgressMessage));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(readText(game.inGame("TorvaneSavCFG/base/etqwconfig.cfg")), "base cfg");
    EXPECT_EQ(readText(game.inGame("base/demos/TorvaneDemo.ndm")), "demo bytes");
    EXPECT_TRUE(timers.timer1);
    EXPECT_FALSE(timers.timer2);

    // The game closes: the first launch is cleaned up as it should be.
    gameCloses();
    ASSERT_TRUE(watch.Timer1Timer());
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
}

// A second launcher (here a second watch of another process on the same
// record) finds the first one's launch and refuses, whatever it is asked.
TEST_F(LaunchWatchTest, AnotherLaunchersLaunchIsRefusedWhileThatLauncherRuns)
{
    processes.set(kThisLauncher, true);
    ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
    writeText(game.inGame("base/etqwconfig.cfg"), "changed by the game");
    RecordingUi otherUi;
    FakeTimers otherTimers{otherUi.journal};
    LaunchWatch other{otherUi, otherTimers, control(kOtherLauncher), recordPath};

    EXPECT_EQ(other.recoverAbandonedLaunch(), LaunchWatch::Recovery::OtherLauncher);
    EXPECT_TRUE(other.launchInProgress());
    EXPECT_FALSE(other.followsALaunch());
    EXPECT_FALSE(other.launch(game.stagingFields(), true));

    EXPECT_THAT(otherUi.messages, ElementsAre(logic::kLaunchInProgressMessage));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(readText(game.inGame("TorvaneSavCFG/base/etqwconfig.cfg")), "base cfg");
    EXPECT_EQ(record().record.launcher, kThisLauncher);
    EXPECT_FALSE(otherTimers.timer1 || otherTimers.timer2);
}

// The player's own demo.cfg in the mod folder is what the cleanup leaves
// there, whether the walks descend into sub-folders or not; without one,
// no demo.cfg is left.
TEST_F(LaunchWatchTest, ThePlayersOwnDemoCfgIsLeftAsItWas)
{
    struct Case {
        bool playerHasOne;
        bool recursive;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.playerHasOne ? "own demo.cfg" : "none") +
                     (c.recursive ? ", recursive" : ", top folder only"));
        GameFolders folders;
        if (c.playerHasOne)
            writeText(folders.inGame("base/demo.cfg"), "the player's own script");
        // A copy left by an older launch must not come back over it.
        folders.temp.file("Documents/id Software/Enemy Territory - QUAKE Wars/TorvaneSavCFG/base/demo.cfg",
                          "an old copy");
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        LaunchWatch caseWatch{caseUi, caseTimers, control(kThisLauncher),
                              folders.temp.at("TorvaneDemoLauncher.launch")};
        auto fields = folders.stagingFields();
        fields.recursive = c.recursive;
        const auto staging = caseWatch.launch(fields, true);
        ASSERT_TRUE(staging && staging->ok);
        EXPECT_EQ(staging->playerDemoCfg, c.playerHasOne);
        EXPECT_EQ(readText(folders.inGame("base/demo.cfg")), "script"); // staged for the game
        caseWatch.Timer2Timer();
        processes.set(kGame, false);

        const auto cleanup = caseWatch.Timer1Timer();

        ASSERT_TRUE(cleanup);
        EXPECT_TRUE(cleanup->ok);
        if (c.playerHasOne) {
            EXPECT_EQ(readText(folders.inGame("base/demo.cfg")), "the player's own script");
            EXPECT_EQ(caseUi.lines.end()[-2],
                      "Remise en place du demo.cfg du joueur : " + folders.inGame("base/demo.cfg") +
                          " réussie");
        } else {
            EXPECT_FALSE(exists(folders.inGame("base/demo.cfg")));
        }
    }
}

// A staging that fails once it has copied something takes back what it put
// in place; no game ran, so the .cfg files are not restored.
TEST_F(LaunchWatchTest, AFailedStagingTakesBackWhatItPutInPlace)
{
    struct Case {
        const char* what;
        bool playerHasOne;
    };
    for (const Case c : {Case{"no demo.cfg of the player's", false}, Case{"the player's own", true}}) {
        SCOPED_TRACE(c.what);
        GameFolders folders;
        // The mod folder has no demos folder: the script is copied, the demo is not.
        folders.temp.folder("Documents/id Software/Enemy Territory - QUAKE Wars/pigmod");
        if (c.playerHasOne)
            writeText(folders.inGame("pigmod/demo.cfg"), "the player's own script");
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        const std::string caseRecord = folders.temp.at("TorvaneDemoLauncher.launch");
        LaunchWatch caseWatch{caseUi, caseTimers, control(kThisLauncher), caseRecord};

        const auto staging = caseWatch.launch(folders.stagingFields("pigmod"), true);

        ASSERT_TRUE(staging);
        EXPECT_FALSE(staging->ok);
        const std::string scriptLine = c.playerHasOne
            ? "Remise en place du demo.cfg du joueur : " + folders.inGame("pigmod/demo.cfg") + " réussie"
            : "Effacement de " + folders.repJeu + "demo.cfg réussi";
        EXPECT_THAT(std::vector<std::string>(caseUi.lines.end() - 3, caseUi.lines.end()),
                    ElementsAre("Problème lors de la sauvegarde",
                                "Retrait des fichiers copiés pour la démo", scriptLine));
        if (c.playerHasOne)
            EXPECT_EQ(readText(folders.inGame("pigmod/demo.cfg")), "the player's own script");
        else
            EXPECT_FALSE(exists(folders.inGame("pigmod/demo.cfg")));
        EXPECT_TRUE(started.empty());
        EXPECT_FALSE(caseWatch.followsALaunch());
        EXPECT_FALSE(exists(caseRecord));
        EXPECT_EQ(std::count_if(caseUi.lines.begin(), caseUi.lines.end(),
                                [](const std::string& l) { return l.rfind("Restauration", 0) == 0; }),
                  0);
    }
}

TEST_F(LaunchWatchTest, ARecordThatCannotBeWrittenStopsTheLaunchBeforeAnything)
{
    game.temp.file("config", "a file where the configuration folder should be");

    EXPECT_FALSE(watch.launch(game.stagingFields(), true));

    const std::string line = "Le suivi du lancement n'a pas pu être écrit dans " + recordPath +
        " : la démo n'est pas lancée";
    EXPECT_THAT(ui.messages, ElementsAre(line));
    EXPECT_THAT(ui.lines, ElementsAre(line));
    EXPECT_FALSE(exists(game.inGame("TorvaneSavCFG")));
    EXPECT_FALSE(exists(game.inGame("base/demo.cfg")));
    EXPECT_TRUE(started.empty());
}

// ------------------------------------------------------------ recovery

// What a launcher that starts finds in a record another launcher left.
class RecoveryTest : public LaunchWatchTest {
protected:
    // The first launcher launches; the game rewrites a .cfg; then the first
    // launcher stops following (it died, was killed or closed).
    void launchThenLoseTheLauncher()
    {
        processes.set(kThisLauncher, true);
        ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
        writeText(game.inGame("base/etqwconfig.cfg"), "changed by the game");
    }

    void writeRecord(const LaunchRecord& launch) const
    {
        ASSERT_TRUE(LaunchRecordFile(recordPath).update(launch));
    }

    // The launcher started next, on the same record.
    RecordingUi nextUi;
    FakeTimers nextTimers{nextUi.journal};
    LaunchWatch next{nextUi, nextTimers, control(kOtherLauncher), recordPath};
};

TEST_F(RecoveryTest, NoRecordNothingToDo)
{
    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::NoRecord);
    EXPECT_THAT(nextUi.journal, IsEmpty());
    EXPECT_FALSE(next.launchInProgress());
}

TEST_F(RecoveryTest, ADamagedOrForeignRecordIsIgnoredWithALine)
{
    for (const char* text : {"garbage", "TorvaneDemoLauncher launch record 9\nlauncher=1 1\n"}) {
        SCOPED_TRACE(text);
        RecordingUi fresh;
        LaunchWatch watcher{fresh, nextTimers, control(kOtherLauncher), recordPath};
        game.temp.file("config/TorvaneDemoLauncher.launch", text);

        EXPECT_EQ(watcher.recoverAbandonedLaunch(), LaunchWatch::Recovery::Unreadable);

        EXPECT_THAT(fresh.lines, ElementsAre("Le suivi de lancement " + recordPath +
                                             " est illisible : il est ignoré et effacé"));
        EXPECT_THAT(fresh.messages, IsEmpty());
        EXPECT_FALSE(exists(recordPath));
        // A launch may follow.
        EXPECT_TRUE(watcher.launch(game.stagingFields(), true));
        processes.set(kGame, false);
        watcher.Timer2Timer();
        ASSERT_TRUE(watcher.Timer1Timer());
    }
}

TEST_F(RecoveryTest, ARecordWhoseLauncherRunsBelongsToIt)
{
    ASSERT_NO_FATAL_FAILURE(launchThenLoseTheLauncher());
    const std::string before = readText(recordPath);
    processes.set(kGame, false); // even with its game gone: only its launcher cleans up

    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::OtherLauncher);

    EXPECT_THAT(nextUi.journal, IsEmpty());
    EXPECT_EQ(readText(recordPath), before);
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "changed by the game");
    EXPECT_TRUE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
}

TEST_F(RecoveryTest, LauncherGoneGameRunningTheWatchIsTakenUp)
{
    ASSERT_NO_FATAL_FAILURE(launchThenLoseTheLauncher());
    processes.set(kThisLauncher, false);

    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::WatchTakenUp);

    EXPECT_TRUE(next.followsALaunch());
    EXPECT_TRUE(nextTimers.timer1);
    EXPECT_EQ(record().record.launcher, kOtherLauncher); // a third launcher leaves it alone
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "changed by the game");
    EXPECT_TRUE(next.launchInProgress());

    next.Timer1Timer();
    EXPECT_EQ(nextUi.lines.back(), "Le jeu est lancé ... 1");
    gameCloses();
    const auto cleanup = next.Timer1Timer();

    ASSERT_TRUE(cleanup);
    EXPECT_TRUE(cleanup->ok);
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    EXPECT_FALSE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
    EXPECT_FALSE(exists(game.inGame("base/demo.cfg")));
    EXPECT_FALSE(exists(recordPath));
    ASSERT_EQ(nextUi.messages.size(), 1u);
    EXPECT_THAT(nextUi.messages[0], testing::StartsWith("Le lancement de la démo " + game.demo + " du "));
    EXPECT_THAT(nextUi.messages[0], testing::EndsWith("Vos fichiers .cfg ont été restaurés et les "
                                                      "fichiers copiés pour la démo retirés."));
}

TEST_F(RecoveryTest, LauncherAndGameGoneTheLaunchIsFinishedAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(launchThenLoseTheLauncher());
    gameCloses();
    processes.set(kThisLauncher, false);
    const std::string startedAt = record().record.startedAt;

    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);

    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    EXPECT_EQ(readText(game.inGame("autoexec.cfg")), "root cfg");
    EXPECT_FALSE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
    EXPECT_FALSE(exists(game.inGame("base/demo.cfg")));
    EXPECT_FALSE(exists(recordPath));
    EXPECT_FALSE(next.followsALaunch());
    EXPECT_FALSE(nextTimers.timer1);
    EXPECT_EQ(nextUi.lines.front(),
              "Reprise du lancement inachevé de la démo " + game.demo + " du " + startedAt);
    EXPECT_EQ(nextUi.lines.back(), demoDeletion("réussi"));
    ASSERT_EQ(nextUi.messages.size(), 1u);
    EXPECT_THAT(nextUi.messages[0], testing::EndsWith("Vos fichiers .cfg ont été restaurés et les "
                                                      "fichiers copiés pour la démo retirés."));
    // The next launch is a launch like any other.
    EXPECT_FALSE(next.launchInProgress());
}

TEST_F(RecoveryTest, ALauncherThatDiedDuringItsStagingHasItsCopiesTakenBack)
{
    // The backup folder holds an old copy; the player changed the file since:
    // with no game run, no restore may bring the old copy back.
    game.temp.file("Documents/id Software/Enemy Territory - QUAKE Wars/TorvaneSavCFG/base/etqwconfig.cfg",
                   "an old copy");
    writeText(game.inGame("base/demo.cfg"), "script"); // the script was copied, the demo not
    LaunchRecord launch;
    launch.launcher = kThisLauncher;
    launch.startedAt = "2024-05-01 21:30:00";
    launch.mesDocs = game.mesDocs;
    launch.modDemo = "base";
    launch.repJeu = game.repJeu;
    launch.nomDemo = game.demo;
    launch.staged = {game.inGame("base/demo.cfg"), game.inGame("base/demos/TorvaneDemo.ndm")};
    game.temp.folder("config");
    writeRecord(launch);

    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);

    EXPECT_FALSE(exists(game.inGame("base/demo.cfg")));
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    EXPECT_THAT(nextUi.lines, ElementsAre("Reprise du lancement inachevé de la démo " + game.demo +
                                              " du 2024-05-01 21:30:00",
                                          "Retrait des fichiers copiés pour la démo",
                                          scriptDeletion("réussi")));
    EXPECT_THAT(nextUi.messages,
                ElementsAre("Le lancement de la démo " + game.demo + " du 2024-05-01 21:30:00 ne "
                            "s'était pas terminé. Le jeu n'avait pas démarré : les fichiers copiés "
                            "pour la démo ont été retirés, vos fichiers .cfg n'avaient pas changé."));
    EXPECT_FALSE(exists(recordPath));
}

// A record this very process left (its cleanup could not remove it) is not
// taken for a live launcher's.
TEST_F(RecoveryTest, ARecordNamingThisLauncherIsFinishedToo)
{
    ASSERT_NO_FATAL_FAILURE(launchThenLoseTheLauncher());
    gameCloses();
    LaunchWatch same{nextUi, nextTimers, control(kThisLauncher), recordPath};

    EXPECT_EQ(same.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);
    EXPECT_FALSE(exists(recordPath));
}

TEST_F(RecoveryTest, AnAbandonedRecordMetByALaunchIsFinishedThenTheLaunchGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(launchThenLoseTheLauncher());
    gameCloses();
    processes.set(kThisLauncher, false);

    const auto staging = next.launch(game.stagingFields(), true);

    ASSERT_TRUE(staging && staging->ok);
    // The old launch's files came back before the new backup was made.
    EXPECT_EQ(readText(game.inGame("TorvaneSavCFG/base/etqwconfig.cfg")), "base cfg");
    EXPECT_EQ(nextUi.messages.size(), 1u);
    EXPECT_EQ(record().record.launcher, kOtherLauncher);
}

} // namespace
