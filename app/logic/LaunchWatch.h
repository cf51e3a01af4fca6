// The game launch after the scan, the watch on the game and the cleanup once
// the game has closed, one launch at a time across every copy of the
// launcher. The window owns the two timers and the working state; it
// forwards its timer ticks here and writes back what the calls return.
#pragma once

#include "CfgPasses.h"
#include "LaunchRecord.h"
#include "Staging.h"
#include "UserInterface.h"

#include <platform/Platform.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace logic {

inline constexpr const char* kGameWindowClass = "ETQW WinConsole";
inline constexpr int kStartDelayMilliseconds = 10000; // Timer2
inline constexpr int kPollMilliseconds = 1000;        // Timer1
inline constexpr unsigned kCleanupPauseMilliseconds = 1000;
// While it watches, the launcher writes in the record when it last saw the
// game every this many polls; a recovery counts a file as changed after the
// demo once it was written this many seconds after that moment.
inline constexpr int kLastSeenRefreshPolls = 5;
inline constexpr std::int64_t kLastSeenMarginSeconds = 30;
// File times may be stored coarser than the clock (two seconds on FAT).
inline constexpr std::int64_t kFileTimeSlackSeconds = 2;
// How often a launcher that waits for another one's claim looks again.
inline constexpr unsigned kClaimWaitMilliseconds = 100;
// How many times a claim is written, or removed, before giving up.
inline constexpr int kClaimAttempts = 50;
// How many times a finished launch's record is removed before it is marked.
inline constexpr int kRecordRemoveAttempts = 10;

// Said when a launch or a .cfg pass is asked for while a launch is in
// progress, in this launcher or another one.
inline constexpr const char* kLaunchInProgressMessage =
    "Une démo est déjà en cours de lecture. Attendez la fermeture du jeu : vos fichiers .cfg "
    "seront alors restaurés.";
// Said by a launcher started with a demo while another one follows a launch;
// it then ends without touching any file.
inline constexpr const char* kSecondLauncherMessage =
    "Une démo est déjà en cours de lecture dans un autre Torvane DemoLauncher : cette démo "
    "n'est pas lancée.";
// Asked when the window is closed while its launch is in progress.
inline constexpr const char* kCloseDuringLaunchQuestion =
    "La démo est encore en cours de lecture. Vos fichiers .cfg seront restaurés à la fermeture "
    "du jeu, ou au prochain démarrage de Torvane DemoLauncher. Fermer quand même ?";

// The game's parameters for the staged mod: play TorvaneDemo.ndm and, when
// `avecDemoCfg` is ticked, run demo.cfg.
std::string gameParameters(const std::string& modDemo, bool avecDemoCfg);

// "Problème, merci d'envoyer le contenu de la console à " + the support address.
std::string problemMessage();

struct CleanupResult {
    bool ok = true;     // OkFlag: every step succeeded
    PassResult restore; // the restore pass; its failures keep the record
    // The files kept as the player left them after the demo, and the folder
    // where their backup copies went.
    std::vector<std::string> kept;
    std::string setAsideFolder;
};

// After the game: restores the .cfg files the launch backed up (the whole
// backup folder for a record of the first format), gives the staged
// script's place back (the player's own demo.cfg, or no file), pauses,
// deletes the staged demo, then moves the .cfg files that appeared during the
// demo into a set-aside folder. Only the two files a launch stages, as the
// record's own documents folder and mod give them, are ever deleted; a file
// already gone counts as deleted. With `changedAfter`, a file written after
// that moment is the player's: it is kept, and its backup copy set aside.
// Every step runs whatever the earlier ones gave.
CleanupResult CleanupDemo(const LaunchRecord& launch, UserInterface& ui,
                          const std::function<void(unsigned)>& pause = platform::sleepMilliseconds,
                          std::optional<std::int64_t> changedAfter = std::nullopt);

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

// The game process a watch follows.
struct GameProcess {
    platform::ProcessIdentity identity; // {0, 0} when none was started
    std::function<bool()> running = [] { return false; };
};

// Starts the game through the shell and follows the process it gives back.
GameProcess startGame(const std::string& program, const std::string& parameters,
                      const std::string& workingFolder);

// What the watch needs of the system, replaceable in tests.
struct GameControl {
    // This launcher, as launch records name it.
    platform::ProcessIdentity self = platform::currentProcess();
    std::function<GameProcess(const std::string& program, const std::string& parameters,
                              const std::string& workingFolder)>
        start = startGame;
    // Whether a process named by a record (a launcher, a game) still runs.
    std::function<bool(const platform::ProcessIdentity&)> processRunning = platform::processIsRunning;
    std::function<bool()> consoleWindowPresent = [] {
        return platform::windowOfClassExists(kGameWindowClass);
    };
    std::function<void(unsigned)> pause = platform::sleepMilliseconds;
    // Seconds since 1970, UTC.
    std::function<std::int64_t()> now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
};

class LaunchWatch {
public:
    LaunchWatch(UserInterface& ui, WatchTimers& timers, GameControl game = {},
                std::string recordPath = launchRecordPath());

    // The launch once the demo has been scanned and NomDemo and RepJeu set.
    // While a launch is in progress (see launchInProgress) it is refused with
    // a message, and so is a launch whose record cannot be written: nothing
    // is touched and nothing is returned. Otherwise it claims the record,
    // stages, then either starts the game and arms the start delay, or shows
    // the problem message (unless the staging told the player why it
    // stopped) and takes back what the staging put in place (no game ran:
    // the .cfg files are left as they are).
    std::optional<StagingResult> launch(const StagingFields& fields, bool avecDemoCfg);

    // Tick of Timer2, the start delay: the polls begin.
    void Timer2Timer();

    // Tick of Timer1, the poll. Each poll that finds the game's console
    // window logs it. Once the game process has ended and no console window
    // remains, runs the cleanup, disables Timer1, ends the launch and returns
    // the cleanup's result (the window then closes itself when CheckBox2 is
    // ticked); a failure, or a launch taken over from another launcher, is
    // told in a message box. Nothing is returned by any other poll.
    std::optional<CleanupResult> Timer1Timer();

    // What a record left by another run becomes (see recoverAbandonedLaunch).
    enum class Recovery {
        NoRecord,
        Unreadable,    // damaged, foreign, a folder: set aside with a line and a message
        OtherLauncher, // its launcher (or the one taking it up) runs: the launch is that launcher's
        WatchTakenUp,  // its launcher is gone, its game runs: this launcher watches it
        Finished,      // launcher and game are gone: the launch was finished at once
        RestoreUnfinished, // some files still cannot be restored: the record stays
    };

    // Called while this launcher follows no launch (at start, and before a
    // command). A record whose launcher has gone is taken over by exactly one
    // launcher, the others waiting while it takes it: while its game runs,
    // the watch follows it and cleans up when it closes; once the game has
    // gone, the cleanup runs at once (without the restore when no game was
    // started, and keeping the files written after the game was last seen)
    // and one message says what was recovered. A record of an unfinished
    // restore has its files tried again; it goes once they all come back.
    Recovery recoverAbandonedLaunch();

    // The check before a launch or a manual backup, after
    // refusedWhileALaunchIsInProgress: while an earlier restore is
    // unfinished, the player is told which files and why, and asked whether
    // to keep them as they are and set their backup copies aside; refused
    // unless they were.
    bool refusedWhileARestoreIsUnfinished();
    // After the manual restore of the whole backup folder: an unfinished
    // restore whose files it restored is over.
    void manualRestoreEnded(const PassResult& restore);
    // The window closes while the game runs on: the record says so, as the
    // game may change the player's files long after it was last seen.
    void launcherLeaves();

    // Whether a launch is in progress: the one this launcher follows, or one
    // whose launcher still runs. A record nobody follows any more is
    // recovered first.
    bool launchInProgress();
    // launchInProgress, told to the player (a box and a log line) when true:
    // the check before a command that must wait for the launch's end.
    bool refusedWhileALaunchIsInProgress();
    // Whether this launcher follows a launch, from its staging to the end of
    // its cleanup.
    bool followsALaunch() const { return launch_.has_value(); }

    // Runs whenever a launch this launcher follows ends: after its cleanup,
    // after a staging that did not lead to a game, after a recovery.
    void setOnLaunchEnded(std::function<void()> handler) { onLaunchEnded_ = std::move(handler); }

    bool gameSeen() const { return gameSeen_; }
    int pollCount() const { return pollCount_; }
    // A staging or a cleanup is running; both run the event loop meanwhile.
    bool busy() const { return busy_; }

private:
    bool claimRecord(const LaunchRecord& record);
    bool writeRecord();
    void endLaunch(const CleanupResult& cleanup);
    void finishRecord(LaunchRecord finished);
    void setAsideRecord(const std::string& why, const std::string& line);
    bool launcherRuns(const platform::ProcessIdentity& launcher) const;
    std::optional<LaunchRecord> claimAbandoned(const LaunchRecord& record);
    void removeClaims(const std::vector<std::string>& claims);
    bool retryUnfinishedRestore(LaunchRecord record);
    void followGame(GameProcess process);
    bool takeBackStaging(const LaunchRecord& launch);
    void finishAbandonedLaunch();
    void refuse();

    UserInterface& ui_;
    WatchTimers& timers_;
    GameControl game_;
    LaunchRecordFile record_;
    std::optional<LaunchRecord> launch_; // the launch this launcher follows
    bool takenOver_ = false;             // ... left by a launcher that died
    GameProcess gameProcess_;
    bool gameSeen_ = false;      // GameSeen
    std::int32_t pollCount_ = 0; // PollCount
    int pollsSinceSeenWritten_ = 0;
    bool busy_ = false;
    std::function<void()> onLaunchEnded_;
    std::vector<std::string> heldClaims_;  // claim files to remove once the launch ends
    std::vector<FailedFile> unrestored_;  // the unfinished restore's files, as last tried
};

} // namespace logic
