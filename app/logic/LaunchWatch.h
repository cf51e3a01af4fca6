// The game launch after the scan, the watch on the game's console window and
// the cleanup once the game has closed. The window owns the two timers and
// the working state; it forwards its timer ticks here and writes back what
// the calls return.
#pragma once

#include "CfgPasses.h"
#include "Staging.h"
#include "UserInterface.h"

#include <platform/Platform.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace logic {

inline constexpr const char* kGameWindowClass = "ETQW WinConsole";
inline constexpr int kStartDelayMilliseconds = 10000; // Timer2
inline constexpr int kPollMilliseconds = 1000;        // Timer1
inline constexpr unsigned kCleanupPauseMilliseconds = 1000;

// The game's parameters for the staged mod: play TorvaneDemo.ndm and, when
// `avecDemoCfg` is ticked, run demo.cfg.
std::string gameParameters(const std::string& modDemo, bool avecDemoCfg);

// "Problème, merci d'envoyer le contenu de la console à " + the support address.
std::string problemMessage();

// The working-state fields the cleanup reads, at the time it runs.
struct CleanupFields {
    std::string mesDocs;   // MesDocs
    std::string modDemo;   // ModDemo: the mod folder of the last staging
    std::string repJeu;    // RepJeu, with its trailing separator
    std::string nomDemo;   // NomDemo: the demo of the last launch
    bool recursive = true; // CheckBox1: the restore walks sub-folders
};

struct CleanupResult {
    bool ok = true;     // OkFlag: every step succeeded
    PassResult restore; // the restore pass
};

// Restores the .cfg files, deletes the staged script, pauses, deletes the
// staged demo. Every step runs whatever the earlier ones gave.
CleanupResult CleanupDemo(const CleanupFields& fields, UserInterface& ui,
                          const std::function<void(unsigned)>& pause = platform::sleepMilliseconds);

// The window's two timers. Enabling a timer that is already enabled must
// neither restart nor delay its count.
class WatchTimers {
public:
    virtual ~WatchTimers() = default;
    virtual void enableTimer2() = 0;
    virtual void disableTimer2() = 0;
    virtual void enableTimer1() = 0;
    virtual void disableTimer1() = 0;
};

// What the watch needs of the system, replaceable in tests.
struct GameControl {
    std::function<void(const std::string& program, const std::string& parameters,
                       const std::string& workingFolder)>
        start = platform::startProgram;
    std::function<bool()> consoleWindowPresent = [] {
        return platform::windowOfClassExists(kGameWindowClass);
    };
    std::function<void(unsigned)> pause = platform::sleepMilliseconds;
};

class LaunchWatch {
public:
    LaunchWatch(UserInterface& ui, WatchTimers& timers, GameControl game = {});

    // The launch once the demo has been scanned and NomDemo and RepJeu set:
    // stages it, then either starts the game and arms the start delay, or
    // shows the problem message.
    StagingResult launch(const StagingFields& fields, bool avecDemoCfg);

    // Tick of Timer2, the start delay: the polls begin.
    void Timer2Timer();

    // Tick of Timer1, the poll. Once the game's window has been seen and is
    // gone, runs the cleanup, disables Timer1, shows the problem message on
    // failure and returns the cleanup's result: the window then closes itself
    // when CheckBox2 is ticked. Nothing is returned by any other poll.
    std::optional<CleanupResult> Timer1Timer(const CleanupFields& fields);

    bool gameSeen() const { return gameSeen_; }
    int pollCount() const { return pollCount_; }
    // A staging or a cleanup is running; both run the event loop meanwhile.
    bool busy() const { return busy_; }

private:
    UserInterface& ui_;
    WatchTimers& timers_;
    GameControl game_;
    bool gameSeen_ = false;  // GameSeen
    std::int32_t pollCount_ = 0; // PollCount
    bool busy_ = false;
};

} // namespace logic
