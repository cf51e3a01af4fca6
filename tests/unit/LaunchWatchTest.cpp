#include "LaunchWatchTestSupport.h"
#include "RecordingUi.h"
#include "LaunchWatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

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

using launchtest::FakeTimers;
using launchtest::kGame;
using launchtest::kOtherLauncher;
using launchtest::kThisLauncher;
using LaunchWatchTest = launchtest::WatchFixture;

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

// A staged file already gone at the cleanup (deleted by hand, or by a
// cleanup killed in its pause) has its place given back: no false alarm.
TEST_F(LaunchWatchTest, AStagedFileAlreadyGoneCountsAsGivenBack)
{
    struct Case {
        const char* what;
        bool scriptGone;
        bool demoGone;
    };
    for (const Case c : {Case{"the demo", false, true}, Case{"the script", true, false},
                         Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        GameFolders folders;
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        LaunchWatch caseWatch{caseUi, caseTimers, control(kThisLauncher),
                              folders.temp.at("TorvaneDemoLauncher.launch")};
        ASSERT_TRUE(caseWatch.launch(folders.stagingFields(), true));
        if (c.scriptGone)
            std::filesystem::remove(testfolder::fsPath(folders.inGame("base/demo.cfg")));
        if (c.demoGone)
            std::filesystem::remove(testfolder::fsPath(folders.inGame("base/demos/TorvaneDemo.ndm")));
        caseWatch.Timer2Timer();
        processes.set(kGame, false);

        const auto result = caseWatch.Timer1Timer();

        ASSERT_TRUE(result);
        EXPECT_TRUE(result->ok);
        const std::string script = "Effacement de " + folders.repJeu + "demo.cfg réussi";
        const std::string demo = "Effacement de la démo " + folders.demo + " dans le répertoire " +
            folders.inGame("base/demos/TorvaneDemo.ndm") + " réussi";
        EXPECT_THAT(std::vector<std::string>(caseUi.lines.end() - 2, caseUi.lines.end()),
                    ElementsAre(script + (c.scriptGone ? " (déjà absent)" : ""),
                                demo + (c.demoGone ? " (déjà absent)" : "")));
        EXPECT_THAT(caseUi.messages, IsEmpty());
        EXPECT_FALSE(exists(folders.temp.at("TorvaneDemoLauncher.launch")));
    }
}

TEST_F(LaunchWatchTest, EveryCleanupStepRunsAfterAFailure)
{
    ASSERT_TRUE(watch.launch(game.stagingFields(), true));
    // The game leaves a .cfg read-only: its restore fails.
    testfolder::setReadOnly(game.inGame("base/etqwconfig.cfg"), true);

    const auto result = logic::CleanupDemo(record().record, ui, [this](unsigned ms) { pauses.push_back(ms); });

    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.restore.failed,
                ElementsAre(logic::FailedFile{testfolder::native("/base/etqwconfig.cfg"),
                                              "le fichier est en lecture seule"}));
    EXPECT_THAT(std::vector<std::string>(ui.lines.end() - 2, ui.lines.end()),
                ElementsAre(scriptDeletion("réussi"), demoDeletion("réussi")));
    EXPECT_THAT(pauses, ElementsAre(1000u));
    EXPECT_FALSE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
    EXPECT_EQ(readText(game.inGame("autoexec.cfg")), "root cfg");
    testfolder::setReadOnly(game.inGame("base/etqwconfig.cfg"), false);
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

    // The launch is abandoned (its launcher and game are gone) and
    // `claimant` has claimed it; gives the claim's path.
    std::string abandonedLaunchClaimedBy(ProcessIdentity claimant)
    {
        launchThenLoseTheLauncher();
        gameCloses();
        processes.set(kThisLauncher, false);
        const std::string claim = LaunchRecordFile(recordPath).claimPath({kThisLauncher});
        EXPECT_EQ(LaunchRecordFile::publishClaim(claim, claimant), platform::PublishResult::Published);
        return claim;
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

        // Set aside under another name, never blocking a launch.
        ASSERT_EQ(fresh.lines.size(), 1u);
        EXPECT_THAT(fresh.lines[0], testing::StartsWith("Le suivi de lancement " + recordPath +
                                                        " est illisible, il est ignoré : il est mis "
                                                        "de côté sous " + recordPath + ".illisible-"));
        EXPECT_THAT(fresh.messages, ElementsAre(fresh.lines[0]));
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


// ------------------------------------------------------------ the exact set

// The cleanup after a launch restores what that launch backed up, and only
// that: a copy left in the backup folder by an older launch of a file the
// player deleted since stays there and does not come back; a .cfg the game
// made during the demo is moved, never deleted, into a set-aside folder that
// no later pass reads.
TEST_F(LaunchWatchTest, TheCleanupRestoresExactlyTheFilesItsLaunchBackedUp)
{
    game.temp.file("Documents/id Software/Enemy Territory - QUAKE Wars/TorvaneSavCFG/base/deleted.cfg",
                   "deleted by the player since");
    ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
    EXPECT_THAT(record().record.backedUp,
                testing::UnorderedElementsAre(testfolder::native("/autoexec.cfg"),
                                              testfolder::native("/base/etqwconfig.cfg")));
    writeText(game.inGame("base/etqwconfig.cfg"), "changed by the game");
    writeText(game.inGame("base/made by the game.cfg"), "new");
    // A file the record does not list but written before the game started
    // (as a damaged record would leave any file) is no file of the game's.
    writeText(game.inGame("base/older.cfg"), "older");
    std::filesystem::last_write_time(testfolder::fsPath(game.inGame("base/older.cfg")),
                                     std::filesystem::last_write_time(testfolder::fsPath(
                                         game.inGame("base/older.cfg"))) - std::chrono::hours(1));
    gameCloses();

    const auto cleanup = watch.Timer1Timer();

    ASSERT_TRUE(cleanup);
    EXPECT_TRUE(cleanup->ok);
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    EXPECT_FALSE(exists(game.inGame("base/deleted.cfg")));
    EXPECT_EQ(readText(game.inGame("TorvaneSavCFG/base/deleted.cfg")), "deleted by the player since");
    EXPECT_FALSE(exists(game.inGame("base/made by the game.cfg")));
    EXPECT_EQ(readText(game.inGame("base/older.cfg")), "older");
    const std::vector<std::string> setAside = testfolder::namesIn(game.inGame("TorvaneSavCFG"));
    ASSERT_EQ(setAside.size(), 3u); // autoexec.cfg, base, and the set-aside folder
    const std::string folder = game.inGame("TorvaneSavCFG/" + setAside[0]);
    // "MisDeCote-" and the date and time, as "2026-12-17_18-30-05".
    const std::string stamp = setAside[0].substr(std::string("MisDeCote-").size());
    EXPECT_EQ(setAside[0].rfind("MisDeCote-", 0), 0u);
    ASSERT_EQ(stamp.size(), 19u) << setAside[0];
    for (std::size_t i = 0; i < stamp.size(); ++i)
        EXPECT_TRUE(i == 10 ? stamp[i] == '_' : i == 4 || i == 7 || i == 13 || i == 16 ? stamp[i] == '-'
                                                                                     : std::isdigit(static_cast<unsigned char>(stamp[i])) != 0)
            << setAside[0];
    EXPECT_EQ(readText(folder + testfolder::native("/base/made by the game.cfg")), "new");
    EXPECT_EQ(count(game.inGame("base/made by the game.cfg") + " est apparu pendant la démo : il est mis de côté"), 1u);
    EXPECT_EQ(count("Mise de côté de " + game.inGame("base/made by the game.cfg") + " dans " + folder +
                    testfolder::native("/base/made by the game.cfg") + " réussie"),
              1u);
    EXPECT_THAT(ui.messages, IsEmpty());

    // The manual restore still restores the whole backup folder, but never
    // what was set aside.
    const logic::PassResult manual = logic::restorePass(game.mesDocs, true, ui);
    EXPECT_EQ(manual.fileCount, 3);
    std::filesystem::remove(testfolder::fsPath(game.inGame("base/older.cfg")));
    EXPECT_EQ(readText(game.inGame("base/deleted.cfg")), "deleted by the player since");
    EXPECT_FALSE(exists(game.inGame("base/made by the game.cfg")));
    // Nor does the next backup copy into it.
    EXPECT_TRUE(logic::backupPass(game.mesDocs, true, ui).ok);
    EXPECT_EQ(testfolder::namesIn(folder), std::vector<std::string>{"base"});
}

// ------------------------------------------------------------ unfinished restores

// A restore that fails after a game keeps the record, naming the files: the
// backup copies are then the only good ones. Until they come back, a launch
// and a manual backup are refused with the files and why, and the player may
// keep the game's version and set the copies aside.
class UnfinishedRestoreTest : public LaunchWatchTest {
protected:
    // The game leaves base/etqwconfig.cfg changed and read-only.
    void aRestoreFails()
    {
        ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
        writeText(game.inGame("base/etqwconfig.cfg"), "changed by the game");
        testfolder::setReadOnly(game.inGame("base/etqwconfig.cfg"), true);
        gameCloses();
        const auto cleanup = watch.Timer1Timer();
        ASSERT_TRUE(cleanup);
        ASSERT_FALSE(cleanup->ok);
    }
    void TearDown() override { testfolder::setReadOnly(game.inGame("base/etqwconfig.cfg"), false); }

    std::string backupCopy() const { return readText(game.inGame("TorvaneSavCFG/base/etqwconfig.cfg")); }
    const std::string place = testfolder::native("/base/etqwconfig.cfg");
};

TEST_F(UnfinishedRestoreTest, AFailedRestoreKeepsTheRecordAndRefusesWhatWouldOverwriteTheCopy)
{
    ASSERT_NO_FATAL_FAILURE(aRestoreFails());

    EXPECT_THAT(ui.messages, ElementsAre(logic::problemMessage()));
    EXPECT_FALSE(watch.followsALaunch());
    const auto reading = record();
    ASSERT_EQ(reading.state, LaunchRecordFile::State::Valid);
    EXPECT_THAT(reading.record.unrestored, ElementsAre(place));
    EXPECT_EQ(readText(game.inGame("autoexec.cfg")), "root cfg");

    // The player tries another demo, then a manual backup, and says no.
    ui.clear();
    ui.answer = false;
    EXPECT_FALSE(watch.launchInProgress());
    EXPECT_FALSE(watch.launch(game.stagingFields(), true));
    EXPECT_TRUE(watch.refusedWhileARestoreIsUnfinished());

    ASSERT_EQ(ui.questions.size(), 2u);
    EXPECT_THAT(ui.questions[0], testing::HasSubstr(game.inGame("base/etqwconfig.cfg") +
                                                    " : le fichier est en lecture seule"));
    EXPECT_THAT(ui.questions[0], testing::HasSubstr("mettre leurs copies de côté"));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(backupCopy(), "base cfg");
    EXPECT_EQ(record().record.unrestored, std::vector<std::string>{place});
}

// The three ways out of an unfinished restore: the file can be written again
// at the next start; the player restores by hand; the player keeps the game's
// version. Each ends the record, and launches go on.
TEST_F(UnfinishedRestoreTest, TheRecordGoesOnceItsFilesAreBackOrTheirCopiesSetAside)
{
    enum class Way { RetriedAtStart, ManualRestore, SetAside };
    struct Case {
        const char* what;
        Way way;
    };
    for (const Case c : {Case{"retried at the next start", Way::RetriedAtStart},
                         Case{"the manual restore", Way::ManualRestore},
                         Case{"copies set aside", Way::SetAside}}) {
        SCOPED_TRACE(c.what);
        GameFolders folders;
        const std::string caseRecord = folders.temp.at("config/TorvaneDemoLauncher.launch");
        RecordingUi firstUi;
        FakeTimers firstTimers{firstUi.journal};
        {
            LaunchWatch first{firstUi, firstTimers, control(kThisLauncher), caseRecord};
            ASSERT_TRUE(first.launch(folders.stagingFields(), true));
            writeText(folders.inGame("base/etqwconfig.cfg"), "changed by the game");
            testfolder::setReadOnly(folders.inGame("base/etqwconfig.cfg"), true);
            processes.set(kGame, false);
            first.Timer2Timer();
            ASSERT_TRUE(first.Timer1Timer());
        }
        RecordingUi nextUi;
        FakeTimers nextTimers{nextUi.journal};
        LaunchWatch next{nextUi, nextTimers, control(kOtherLauncher), caseRecord};
        switch (c.way) {
        case Way::RetriedAtStart:
            testfolder::setReadOnly(folders.inGame("base/etqwconfig.cfg"), false);
            EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);
            EXPECT_EQ(readText(folders.inGame("base/etqwconfig.cfg")), "base cfg");
            ASSERT_EQ(nextUi.messages.size(), 1u);
            EXPECT_THAT(nextUi.messages[0], testing::HasSubstr(folders.inGame("base/etqwconfig.cfg")));
            EXPECT_EQ(std::count(nextUi.lines.begin(), nextUi.lines.end(),
                                 "Restauration de : " + folders.inGame("base/etqwconfig.cfg") + " réussie"),
                      1);
            break;
        case Way::ManualRestore:
            EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::RestoreUnfinished);
            testfolder::setReadOnly(folders.inGame("base/etqwconfig.cfg"), false);
            next.manualRestoreEnded(logic::restorePass(folders.mesDocs, true, nextUi));
            EXPECT_EQ(readText(folders.inGame("base/etqwconfig.cfg")), "base cfg");
            break;
        case Way::SetAside:
            nextUi.answer = true;
            EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::RestoreUnfinished);
            EXPECT_FALSE(next.refusedWhileARestoreIsUnfinished());
            EXPECT_EQ(readText(folders.inGame("base/etqwconfig.cfg")), "changed by the game");
            const auto names = testfolder::namesIn(folders.inGame("TorvaneSavCFG"));
            ASSERT_EQ(names.size(), 3u);
            EXPECT_EQ(readText(folders.inGame("TorvaneSavCFG/" + names[0] + "/base/etqwconfig.cfg")),
                      "base cfg");
            EXPECT_FALSE(exists(folders.inGame("TorvaneSavCFG/base/etqwconfig.cfg")));
            testfolder::setReadOnly(folders.inGame("base/etqwconfig.cfg"), false);
            break;
        }
        EXPECT_FALSE(exists(caseRecord));
        // Launches go on.
        EXPECT_TRUE(next.launch(folders.stagingFields(), true));
        testfolder::setReadOnly(folders.inGame("base/etqwconfig.cfg"), false);
    }
}

// ------------------------------------------------------------ late recoveries

// A launcher and its game killed together (a power cut); the player then
// plays by hand before starting the launcher again. The recovery restores
// only what changed up to the moment the game was last seen; a file changed
// later is the player's and is kept, its backup copy set aside.
TEST_F(RecoveryTest, ALateRecoveryKeepsWhatThePlayerChangedAfterTheGameWasLastSeen)
{
    struct Case {
        const char* what;
        bool leftRunning; // the player closed the launcher during the game
    };
    for (const Case c : {Case{"both killed at once", false}, Case{"launcher closed, game left running", true}}) {
        SCOPED_TRACE(c.what);
        GameFolders folders;
        const std::string caseRecord = folders.temp.at("config/TorvaneDemoLauncher.launch");
        RecordingUi firstUi;
        FakeTimers firstTimers{firstUi.journal};
        {
            LaunchWatch first{firstUi, firstTimers, control(kThisLauncher), caseRecord};
            ASSERT_TRUE(first.launch(folders.stagingFields(), true));
            if (c.leftRunning)
                first.launcherLeaves();
        }
        // The game changed etqwconfig.cfg while it ran; an hour after it was
        // last seen the player changed autoexec.cfg.
        auto seen = LaunchRecordFile(caseRecord).read().record;
        ASSERT_TRUE(seen.lastSeen);
        writeText(folders.inGame("base/etqwconfig.cfg"), "changed by the game");
        writeText(folders.inGame("autoexec.cfg"), "changed by the player");
        const auto fsNow = std::filesystem::last_write_time(testfolder::fsPath(folders.inGame("autoexec.cfg")));
        std::filesystem::last_write_time(testfolder::fsPath(folders.inGame("base/etqwconfig.cfg")),
                                         fsNow - std::chrono::hours(2));
        seen.lastSeen = platform::lastWriteSeconds(folders.inGame("autoexec.cfg")) - 3600;
        ASSERT_TRUE(LaunchRecordFile(caseRecord).update(seen));
        processes.set(kGame, false);

        RecordingUi nextUi;
        FakeTimers nextTimers{nextUi.journal};
        LaunchWatch next{nextUi, nextTimers, control(kOtherLauncher), caseRecord};
        EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);

        EXPECT_EQ(readText(folders.inGame("base/etqwconfig.cfg")), "base cfg");
        ASSERT_EQ(nextUi.messages.size(), 1u);
        if (c.leftRunning) {
            // The game may have written the files long after: all come back.
            EXPECT_EQ(readText(folders.inGame("autoexec.cfg")), "root cfg");
            EXPECT_THAT(nextUi.messages[0], testing::Not(testing::HasSubstr("gardés")));
        } else {
            EXPECT_EQ(readText(folders.inGame("autoexec.cfg")), "changed by the player");
            EXPECT_FALSE(exists(folders.inGame("TorvaneSavCFG/autoexec.cfg")));
            const auto names = testfolder::namesIn(folders.inGame("TorvaneSavCFG"));
            ASSERT_EQ(names.size(), 2u); // base, and the set-aside folder
            EXPECT_EQ(readText(folders.inGame("TorvaneSavCFG/" + names[0] + "/autoexec.cfg")), "root cfg");
            EXPECT_THAT(nextUi.messages[0],
                        testing::HasSubstr("gardés tels quels : " + folders.inGame("autoexec.cfg") +
                                           " ; leurs copies d'avant la démo sont dans " +
                                           folders.inGame("TorvaneSavCFG/" + names[0])));
        }
        EXPECT_FALSE(exists(caseRecord));
    }
}

// While it watches, the launcher writes when it last saw the game, every few
// polls: often enough to bound a later recovery, not at every poll.
TEST_F(LaunchWatchTest, TheWatchWritesWhenItLastSawTheGameEveryFewPolls)
{
    ASSERT_TRUE(watch.launch(game.stagingFields(), true));
    EXPECT_EQ(record().record.lastSeen, fakeNow);
    watch.Timer2Timer();
    windowPresent = true;
    const std::int64_t launchedAt = fakeNow;
    for (int poll = 1; poll < logic::kLastSeenRefreshPolls; ++poll) {
        ++fakeNow;
        watch.Timer1Timer();
    }
    EXPECT_EQ(record().record.lastSeen, launchedAt);
    ++fakeNow;
    watch.Timer1Timer();
    EXPECT_EQ(record().record.lastSeen, fakeNow);
    // A game that left its console but still runs is still seen.
    windowPresent = false;
    fakeNow += 100;
    for (int poll = 0; poll < logic::kLastSeenRefreshPolls; ++poll)
        watch.Timer1Timer();
    EXPECT_EQ(record().record.lastSeen, fakeNow);
}

// A record is recovered at most once: one that cannot be removed is marked
// done or set aside, and one found marked done is never replayed.
TEST_F(RecoveryTest, ARecordIsRecoveredAtMostOnce)
{
    ASSERT_NO_FATAL_FAILURE(launchThenLoseTheLauncher());
    gameCloses();
    processes.set(kThisLauncher, false);
    // The record cannot be removed.
    testfolder::setReadOnly(recordPath, true);

    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    EXPECT_FALSE(exists(recordPath));
    EXPECT_THAT(nextUi.lines.back(), testing::StartsWith("Le suivi du lancement n'a pas pu être effacé : il "
                                                         "est mis de côté sous " + recordPath + ".fini-"));

    // A record marked done is not replayed over what the player did since.
    auto done = LaunchRecordFile(testfolder::utf8Of(
                                     testfolder::fsPath(game.temp.at("config")) /
                                     testfolder::fsPath(testfolder::namesIn(game.temp.at("config"))[0])))
                    .read()
                    .record;
    done.done = true;
    writeRecord(done);
    writeText(game.inGame("base/etqwconfig.cfg"), "the player's own play");
    RecordingUi thirdUi;
    LaunchWatch third{thirdUi, nextTimers, control(kOtherLauncher), recordPath};
    EXPECT_EQ(third.recoverAbandonedLaunch(), LaunchWatch::Recovery::NoRecord);
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "the player's own play");
    EXPECT_FALSE(exists(recordPath));
    EXPECT_THAT(thirdUi.messages, IsEmpty());
}

// ------------------------------------------------------------ odd records

// What a record names is trusted with deletions only for the two files a
// launch stages, below the game user folder of the record's own documents
// folder: a record naming the player's files, a file outside the game
// folders or a mod that is no folder name deletes nothing, says so once, and
// the restore still runs from the backup folder.
TEST_F(RecoveryTest, ARecordIsFollowedForDeletionsOnlyForTheStagedPair)
{
    struct Case {
        const char* what;
        std::string mod;
        std::vector<std::string> staged; // relative to the game user folder, or "outside"
    };
    const Case cases[] = {
        {"the player's files", "base", {"autoexec.cfg", "base/binds.cfg"}},
        {"a file outside the game folders", "base", {"outside"}},
        {"\"..\" in the mod", "../base", {"base/demo.cfg", "base/demos/TorvaneDemo.ndm"}},
        {"a mod with a separator", "base/demos", {}},
        {"no mod", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolders folders;
        writeText(folders.inGame("base/binds.cfg"), "binds");
        const std::string outside = folders.temp.file("outside.txt", "not the game's");
        // An earlier launch backed up the two .cfg files, then the game changed one.
        ASSERT_TRUE(logic::backupPass(folders.mesDocs, true, nextUi).ok);
        writeText(folders.inGame("base/etqwconfig.cfg"), "changed by the game");
        // What a launch of ../base would have staged: outside the game user folder.
        folders.temp.file("Documents/id Software/base/demo.cfg", "a player's file above");
        LaunchRecord launch;
        launch.launcher = kThisLauncher;
        launch.startedAt = "2024-05-01 21:30:00";
        launch.mesDocs = folders.mesDocs;
        launch.modDemo = c.mod;
        launch.repJeu = folders.repJeu;
        launch.nomDemo = folders.demo;
        launch.backupMade = true;
        launch.backedUp = {testfolder::native("/autoexec.cfg"), testfolder::native("/base/etqwconfig.cfg"),
                           testfolder::native("/base/binds.cfg")};
        for (const std::string& file : c.staged)
            launch.staged.push_back(file == "outside" ? outside : folders.inGame(file));
        if (c.mod == "../base")
            launch.staged = {folders.temp.at("Documents/id Software/base/demo.cfg")};
        launch.game = ProcessIdentity{};
        const std::string caseRecord = folders.temp.at("config/TorvaneDemoLauncher.launch");
        folders.temp.folder("config");
        ASSERT_TRUE(LaunchRecordFile(caseRecord).update(launch));
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        LaunchWatch caseWatch{caseUi, caseTimers, control(kOtherLauncher), caseRecord};

        EXPECT_EQ(caseWatch.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);

        EXPECT_EQ(readText(folders.inGame("autoexec.cfg")), "root cfg");
        EXPECT_EQ(readText(folders.inGame("base/binds.cfg")), "binds");
        EXPECT_EQ(readText(outside), "not the game's");
        EXPECT_EQ(readText(folders.temp.at("Documents/id Software/base/demo.cfg")), "a player's file above");
        EXPECT_EQ(readText(folders.inGame("base/etqwconfig.cfg")), "base cfg");
        const auto said = std::count_if(caseUi.lines.begin(), caseUi.lines.end(), [](const std::string& l) {
            return l.find("nomme ce qu'un lancement ne copie jamais") != std::string::npos;
        });
        EXPECT_EQ(said, 1);
        EXPECT_EQ(caseUi.messages.size(), 2u); // that, and what was recovered
        EXPECT_FALSE(exists(caseRecord));
        EXPECT_TRUE(caseWatch.launch(folders.stagingFields(), true));
    }
}

// Records that blocked every launch for good: a folder, a link to nothing,
// a launcher whose start time is 0 (a number that any process may carry).
TEST_F(RecoveryTest, OddRecordsNeverBlockALaunch)
{
    struct Case {
        const char* what;
        std::function<void()> make;
        LaunchWatch::Recovery recovery;
    };
    const Case cases[] = {
        {"a folder",
         [this] { game.temp.folder("config/TorvaneDemoLauncher.launch/inside"); },
         LaunchWatch::Recovery::Unreadable},
#ifndef _WIN32
        {"a link to nothing",
         [this] {
             game.temp.folder("config");
             std::filesystem::create_symlink("nowhere", testfolder::fsPath(recordPath));
         },
         LaunchWatch::Recovery::Unreadable},
#endif
        {"a launcher start time of 0",
         [this] {
             ASSERT_NO_FATAL_FAILURE(launchThenLoseTheLauncher());
             gameCloses();
             auto launch = record().record;
             launch.launcher = ProcessIdentity{kOtherLauncher.id + 50, 0};
             processes.set(launch.launcher, true); // some process has that number
             writeRecord(launch);
         },
         LaunchWatch::Recovery::Finished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(testfolder::fsPath(game.temp.at("config")));
        c.make();
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        LaunchWatch caseWatch{caseUi, caseTimers, control(kOtherLauncher), recordPath};

        EXPECT_EQ(caseWatch.recoverAbandonedLaunch(), c.recovery);

        EXPECT_FALSE(caseUi.lines.empty());
        EXPECT_EQ(caseUi.messages.size(), 1u);
        EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
        EXPECT_TRUE(caseWatch.launch(game.stagingFields(), true));
        processes.set(kGame, false);
        caseWatch.Timer2Timer();
        ASSERT_TRUE(caseWatch.Timer1Timer());
        processes.set(kThisLauncher, false);
    }
}

// A record cut before its game line, once its backup was made, is restored:
// the game may have run.
TEST_F(RecoveryTest, ARecordCutBeforeItsGameLineStillRestores)
{
    ASSERT_NO_FATAL_FAILURE(launchThenLoseTheLauncher());
    gameCloses();
    processes.set(kThisLauncher, false);
    const std::string whole = readText(recordPath);
    writeText(recordPath, whole.substr(0, whole.find("game=")));

    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);

    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    EXPECT_FALSE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
    ASSERT_EQ(nextUi.messages.size(), 1u);
    EXPECT_THAT(nextUi.messages[0], testing::HasSubstr("Vos fichiers .cfg ont été restaurés"));
}

// ------------------------------------------------------------ one claimant

// claim_racer, as the build places it beside the unit tests.
std::string claimRacerProgram()
{
    return platform::extractFilePath(platform::executablePath()) + "claim_racer"
#ifdef _WIN32
        + ".exe"
#endif
        ;
}

// What one claim_racer reported: the recovery's outcome, then its journal.
struct RacerReport {
    std::string outcome;
    std::vector<std::string> journal;
};

RacerReport readRacerReport(const std::string& path)
{
    std::istringstream text(readText(path));
    RacerReport report;
    std::getline(text, report.outcome);
    for (std::string entry; std::getline(text, entry);)
        report.journal.push_back(entry);
    return report;
}

// Waits, generously, until `done` holds; whether it did.
bool waitFor(const std::function<bool()>& done, int seconds)
{
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (done())
            return true;
        platform::sleepMilliseconds(10);
    }
    return done();
}

// Launchers started at the same instant on one abandoned record (Windows
// starts one per file selected), each a process of its own that sets off
// on one signal: exactly one takes the launch up and finishes it; the others
// find it taken (or already finished) and touch nothing. Raced again and
// again.
TEST_F(RecoveryTest, ExactlyOneOfLauncherProcessesRacingTakesUpAnAbandonedLaunch)
{
    constexpr int kRounds = 50;
    constexpr int kRacers = 6;
    const std::string program = claimRacerProgram();
    ASSERT_TRUE(platform::fileExists(program)) << program;
    int roundsMet = 0; // rounds where a racer met the launch while another one held it
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        GameFolders folders;
        const std::string caseRecord = folders.temp.at("config/TorvaneDemoLauncher.launch");
        {
            // A launcher of the fake system launches: neither it nor its game
            // is a process that runs, as after a launcher killed during the game.
            // The game was last seen now, not when the test began: the .cfg
            // it rewrites below is the game's, not the player's.
            fakeNow = static_cast<std::int64_t>(std::time(nullptr));
            RecordingUi firstUi;
            FakeTimers firstTimers{firstUi.journal};
            LaunchWatch first{firstUi, firstTimers, control(kThisLauncher), caseRecord};
            ASSERT_TRUE(first.launch(folders.stagingFields(), true));
        }
        writeText(folders.inGame("base/etqwconfig.cfg"), "changed by the game");

        const std::string signals = folders.temp.folder("signals");
        const auto signal = [&](const std::string& name) { return signals + platform::kSep + name; };
        // However this round ends, the racers are let go, so that none waits on.
        struct Go {
            std::string path;
            ~Go() { writeText(path, ""); }
        } go{signal("go")};
        std::vector<std::unique_ptr<platform::StartedProgram>> racers;
        for (int i = 0; i < kRacers; ++i) {
            racers.push_back(platform::startProgram(
                program, "\"" + caseRecord + "\" \"" + signals + "\" " + std::to_string(i) + " " +
                    std::to_string(kRacers),
                signals));
            ASSERT_TRUE(racers.back()) << program;
        }
        ASSERT_TRUE(waitFor(
            [&] {
                for (int i = 0; i < kRacers; ++i)
                    if (!exists(signal("ready-" + std::to_string(i))))
                        return false;
                return true;
            },
            120))
            << "the racers did not all start";
        writeText(go.path, "");
        ASSERT_TRUE(waitFor(
            [&] {
                return std::none_of(racers.begin(), racers.end(), [](auto& racer) { return racer->isRunning(); });
            },
            360))
            << "a racer is still running";

        int finished = 0;
        bool met = false;
        for (int i = 0; i < kRacers; ++i) {
            SCOPED_TRACE("racer " + std::to_string(i));
            const RacerReport report = readRacerReport(signal("report-" + std::to_string(i)));
            if (report.outcome == "Finished") {
                ++finished;
                std::vector<std::string> boxes;
                std::copy_if(report.journal.begin(), report.journal.end(), std::back_inserter(boxes),
                             [](const std::string& entry) { return entry.starts_with("box: "); });
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_THAT(boxes[0], testing::EndsWith("Vos fichiers .cfg ont été restaurés et les fichiers "
                                                        "copiés pour la démo retirés."));
                EXPECT_THAT(report.journal, testing::Not(testing::Contains(testing::HasSubstr("échoué"))));
                continue;
            }
            EXPECT_THAT(report.outcome, testing::AnyOf("NoRecord", "OtherLauncher"));
            EXPECT_THAT(report.journal, IsEmpty());
            met = met || report.outcome == "OtherLauncher";
        }
        EXPECT_EQ(finished, 1);
        roundsMet += met ? 1 : 0;
        EXPECT_EQ(readText(folders.inGame("base/etqwconfig.cfg")), "base cfg");
        EXPECT_EQ(readText(folders.inGame("autoexec.cfg")), "root cfg");
        EXPECT_FALSE(exists(folders.inGame("base/demos/TorvaneDemo.ndm")));
        EXPECT_FALSE(exists(folders.inGame("base/demo.cfg")));
        // Neither the record nor a claim is left.
        EXPECT_THAT(testfolder::namesIn(folders.temp.at("config")), IsEmpty());
    }
    std::printf("%d of %d rounds had a racer meet the launch while another one held it\n", roundsMet, kRounds);
}

// A launcher that died while it held its claim does not keep the record
// forever: the claim of a gone claimant is itself taken over.
TEST_F(RecoveryTest, TheClaimOfAClaimantThatDiedIsTakenOver)
{
    ASSERT_NO_FATAL_FAILURE(abandonedLaunchClaimedBy(ProcessIdentity{555, 5}));

    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);

    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    EXPECT_THAT(testfolder::namesIn(game.temp.at("config")), IsEmpty());
}

// While a running launcher holds the claim, another one waits, then finds
// the record that launcher's.
TEST_F(RecoveryTest, ALauncherWaitsWhileAnotherOneTakesTheRecord)
{
    const ProcessIdentity claimant{556, 5};
    processes.set(claimant, true);
    std::string claim;
    ASSERT_NO_FATAL_FAILURE(claim = abandonedLaunchClaimedBy(claimant));
    const LaunchRecordFile file(recordPath);
    // The claimant takes the record and lets its claim go while we wait.
    int waits = 0;
    nextUi.onProcessMessages = [&] {
        if (++waits == 3) {
            auto taken = file.read().record;
            taken.launcher = claimant;
            ASSERT_TRUE(file.update(taken));
            platform::deleteFile(claim);
        }
    };

    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::OtherLauncher);

    EXPECT_EQ(waits, 3);
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "changed by the game");
    EXPECT_EQ(file.read().record.launcher, claimant);
}

} // namespace
