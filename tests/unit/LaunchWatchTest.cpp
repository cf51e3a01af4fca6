#include "LaunchTestSupport.h"
#include "RecordingUi.h"
#include "LaunchWatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testfolder::exists;
using testfolder::readText;
using launchtest::GameFolders;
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

class LaunchWatchTest : public testing::Test {
protected:
    logic::GameControl control()
    {
        logic::GameControl game;
        game.start = [this](const std::string& program, const std::string& parameters,
                            const std::string& folder) {
            started.push_back({program, parameters, folder});
        };
        game.consoleWindowPresent = [this] { return windowPresent; };
        game.pause = [this](unsigned ms) { pauses.push_back(ms); };
        return game;
    }

    logic::CleanupFields cleanup() const
    {
        logic::CleanupFields f;
        f.mesDocs = game.mesDocs;
        f.modDemo = "base";
        f.repJeu = game.repJeu;
        f.nomDemo = game.demo;
        return f;
    }

    // Launches, lets the start delay run out and has one poll see the game.
    void launchAndSeeTheGame()
    {
        ASSERT_TRUE(watch.launch(game.stagingFields(), true).ok);
        watch.Timer2Timer();
        windowPresent = true;
        watch.Timer1Timer(cleanup());
    }

    // From now on each yield to the event loop polls again, as Timer1 would
    // tick there; none of these polls may end the watch.
    void pollAtEveryYield()
    {
        ui.onProcessMessages = [this] {
            ++nestedPolls;
            EXPECT_FALSE(watch.Timer1Timer(cleanup()));
        };
    }

    // The log lines from `first` on.
    std::vector<std::string> linesFrom(std::size_t first) const
    {
        return std::vector<std::string>(ui.lines.begin() + static_cast<long>(first), ui.lines.end());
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

    GameFolders game;
    RecordingUi ui;
    FakeTimers timers{ui.journal};
    std::vector<Started> started;
    std::vector<unsigned> pauses;
    bool windowPresent = false;
    int nestedPolls = 0;
    logic::LaunchWatch watch{ui, timers, control()};
};

TEST_F(LaunchWatchTest, AcceptedLaunchArmsTheDelayAndStartsTheGameInTheLauncherFolder)
{
    const auto result = watch.launch(game.stagingFields(), true);

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.modDemo, "base");
    EXPECT_EQ(ui.lines.back(), "Lancement de la démo");
    EXPECT_TRUE(timers.timer2);
    EXPECT_FALSE(timers.timer1);
    EXPECT_FALSE(watch.gameSeen());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, game.repJeu + "etqw.exe");
    EXPECT_EQ(started[0].parameters, logic::gameParameters("base", true));
    EXPECT_EQ(started[0].workingFolder, game.repJeu);
    EXPECT_THAT(ui.messages, IsEmpty());
}

TEST_F(LaunchWatchTest, RefusedLaunchShowsTheProblemAndTouchesNoTimer)
{
    const auto result = watch.launch(game.stagingFields("base", "1.2"), true);

    EXPECT_FALSE(result.ok);
    EXPECT_THAT(ui.messages,
                ElementsAre("Version du jeu : 1.4  Version de la démo : 1.2",
                            "Problème, merci d'envoyer le contenu de la console à "
                            "support@torvane.example.org"));
    EXPECT_EQ(ui.journal.back(), "log: Problème lors de la sauvegarde");
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(timers.timer1 || timers.timer2);
}

TEST_F(LaunchWatchTest, GameSeenThreeTimesThenClosedIsCleanedUp)
{
    ASSERT_TRUE(watch.launch(game.stagingFields(), true).ok);
    // The game rewrites a .cfg while it runs.
    testfolder::writeText(game.inGame("base/etqwconfig.cfg"), "changed by the game");
    watch.Timer2Timer();
    EXPECT_TRUE(timers.timer1);
    EXPECT_FALSE(timers.timer2);
    const std::size_t first = ui.lines.size();

    EXPECT_FALSE(watch.Timer1Timer(cleanup())); // not up yet: the poll goes on
    windowPresent = true;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(watch.Timer1Timer(cleanup()));
    windowPresent = false;
    const auto result = watch.Timer1Timer(cleanup());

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
}

TEST_F(LaunchWatchTest, StagedDemoDeletedByHandFailsTheCleanupAfterTimer1IsOff)
{
    ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
    std::filesystem::remove(testfolder::fsPath(game.inGame("base/demos/TorvaneDemo.ndm")));
    windowPresent = false;

    const auto result = watch.Timer1Timer(cleanup());

    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    const std::string problem = logic::problemMessage();
    EXPECT_THAT(std::vector<std::string>(ui.journal.end() - 4, ui.journal.end()),
                ElementsAre("log: " + scriptDeletion("réussi"), "log: " + demoDeletion("a échoué"),
                            "Timer1 off", "box: " + problem));
}

TEST_F(LaunchWatchTest, EveryCleanupStepRunsAfterAFailure)
{
    ASSERT_TRUE(watch.launch(game.stagingFields(), true).ok);
    std::filesystem::remove(testfolder::fsPath(game.inGame("base/demo.cfg")));

    const auto result = logic::CleanupDemo(cleanup(), ui, [this](unsigned ms) { pauses.push_back(ms); });

    EXPECT_FALSE(result.ok);
    EXPECT_THAT(std::vector<std::string>(ui.lines.end() - 2, ui.lines.end()),
                ElementsAre(scriptDeletion("a échoué"), demoDeletion("réussi")));
    EXPECT_THAT(pauses, ElementsAre(1000u));
    EXPECT_FALSE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
}

TEST_F(LaunchWatchTest, PollDuringARunningCleanupStartsNoSecondOne)
{
    ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
    windowPresent = false;
    // The restore pass yields to the event loop, where Timer1 ticks again.
    pollAtEveryYield();

    ASSERT_TRUE(watch.Timer1Timer(cleanup()));

    EXPECT_GT(nestedPolls, 0);
    EXPECT_EQ(std::count(ui.lines.begin(), ui.lines.end(),
                         "Le jeu est fermé, lancement de la restauration ..."),
              1);
    EXPECT_EQ(std::count(ui.lines.begin(), ui.lines.end(), scriptDeletion("réussi")), 1);
    EXPECT_THAT(pauses, ElementsAre(1000u));
}

TEST_F(LaunchWatchTest, PollDuringAStagingNeitherLogsNorCleansUp)
{
    ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame());
    // The game closes while a second launch backs up the .cfg files.
    windowPresent = false;
    pollAtEveryYield();

    ASSERT_TRUE(watch.launch(game.stagingFields(), true).ok);

    EXPECT_GT(nestedPolls, 0);
    EXPECT_EQ(std::count(ui.lines.begin(), ui.lines.end(),
                         "Le jeu est fermé, lancement de la restauration ..."),
              0);
    EXPECT_TRUE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
}

TEST_F(LaunchWatchTest, LaunchDuringAWatchRestartsTheCountAndKeepsPolling)
{
    ASSERT_NO_FATAL_FAILURE(launchAndSeeTheGame()); // the game runs already
    watch.Timer1Timer(cleanup());
    ASSERT_EQ(ui.lines.back(), "Le jeu est lancé ... 2");

    ASSERT_TRUE(watch.launch(game.stagingFields(), false).ok);
    EXPECT_FALSE(watch.gameSeen());
    EXPECT_TRUE(timers.timer1); // the polls go on meanwhile
    EXPECT_TRUE(timers.timer2);
    EXPECT_EQ(started.back().parameters, logic::gameParameters("base", false));
    watch.Timer1Timer(cleanup());
    EXPECT_EQ(ui.lines.back(), "Le jeu est lancé ... 3");

    watch.Timer2Timer();
    watch.Timer1Timer(cleanup());
    EXPECT_EQ(ui.lines.back(), "Le jeu est lancé ... 1");
    windowPresent = false;
    EXPECT_TRUE(watch.Timer1Timer(cleanup()));
}

TEST_F(LaunchWatchTest, GameNeverSeenKeepsWaitingSilently)
{
    ASSERT_TRUE(watch.launch(game.stagingFields(), true).ok);
    watch.Timer2Timer();
    const std::size_t before = ui.lines.size();

    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(watch.Timer1Timer(cleanup()));

    EXPECT_EQ(ui.lines.size(), before);
    EXPECT_TRUE(timers.timer1);
    EXPECT_TRUE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
}

} // namespace
