// One launcher's watch on a game user folder for the launch tests, with the
// game, the processes and the console window faked and its record in a
// folder of the test.
#pragma once

#include "LaunchTestSupport.h"
#include "RecordingUi.h"

#include "LaunchWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace launchtest {

using logic::LaunchRecordFile;
using logic::LaunchWatch;
using platform::ProcessIdentity;
using testui::RecordingUi;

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

inline const ProcessIdentity kThisLauncher{100, 1};
inline const ProcessIdentity kOtherLauncher{101, 1};
inline const ProcessIdentity kGame{200, 2};

// One launcher's watch on a game user folder, with the game, the processes
// and the console window faked; its record lies in a folder of the test.
class WatchFixture : public testing::Test {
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
        game.now = [this] { return fakeNow; };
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
    // The fake system's time, in seconds: it starts at the real one, which
    // the files' times follow.
    std::int64_t fakeNow = static_cast<std::int64_t>(std::time(nullptr));
    bool windowPresent = false;
    int nestedPolls = 0;
    LaunchWatch watch{ui, timers, control(kThisLauncher), recordPath};
};

} // namespace launchtest
