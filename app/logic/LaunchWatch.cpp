#include "LaunchWatch.h"

#include "GamePaths.h"
#include "Settings.h"

namespace logic {

namespace {

// Holds `busy` for one staging or cleanup.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

// Gives the place of one staged file back as it was before the staging: the
// player's own demo.cfg is put back, anything else staged is deleted. Logs
// its line; false when it failed.
bool giveBackPlace(const LaunchRecord& launch, const std::string& staged, UserInterface& ui)
{
    const std::string script = stagedScriptPath(launch.mesDocs, launch.modDemo);
    if (staged == script && launch.playerDemoCfg) {
        const bool ok = platform::copyFile(savedPlayerScriptPath(launch.mesDocs, launch.modDemo), script);
        ui.log("Remise en place du demo.cfg du joueur : " + script + (ok ? " réussie" : " a échoué"));
        return ok;
    }
    // The script's line names the launcher's own demo.cfg, as the copy's line does.
    const std::string line = staged == script
        ? "Effacement de " + launch.repJeu + kDemoScriptName
        : "Effacement de la démo " + launch.nomDemo + " dans le répertoire " + staged;
    const bool ok = platform::deleteFile(staged);
    ui.log(line + (ok ? " réussi" : " a échoué"));
    return ok;
}

// What one message tells the player about a launch that another launcher had
// left unfinished, once it is finished.
std::string recoveredMessage(const LaunchRecord& launch, bool ok)
{
    const std::string unfinished = "Le lancement de la démo " + launch.nomDemo + " du " +
        launch.startedAt + " ne s'était pas terminé.";
    if (!ok)
        return unfinished + " Sa fin a échoué en partie. " + problemMessage();
    if (!launch.game)
        return unfinished + " Le jeu n'avait pas démarré : les fichiers copiés pour la démo ont "
                            "été retirés, vos fichiers .cfg n'avaient pas changé.";
    return unfinished + " Vos fichiers .cfg ont été restaurés et les fichiers copiés pour la "
                        "démo retirés.";
}

} // namespace

std::string gameParameters(const std::string& modDemo, bool avecDemoCfg)
{
    std::string parameters =
        "+set fs_game " + modDemo + " +playnetdemo \"" + kStagedDemoName + "\"";
    if (avecDemoCfg)
        parameters += " +exec " + std::string(kDemoScriptName);
    return parameters;
}

std::string problemMessage()
{
    return std::string("Problème, merci d'envoyer le contenu de la console à ") +
           settings::kSupportEmail;
}

CleanupResult CleanupDemo(const LaunchRecord& launch, UserInterface& ui,
                          const std::function<void(unsigned)>& pause)
{
    CleanupResult result;
    result.restore = restorePass(launch.mesDocs, launch.recursive, ui);
    result.ok = result.restore.ok;
    if (!giveBackPlace(launch, stagedScriptPath(launch.mesDocs, launch.modDemo), ui))
        result.ok = false;
    pause(kCleanupPauseMilliseconds);
    if (!giveBackPlace(launch, stagedDemoPath(launch.mesDocs, launch.modDemo), ui))
        result.ok = false;
    return result;
}

GameProcess startGame(const std::string& program, const std::string& parameters,
                      const std::string& workingFolder)
{
    const std::shared_ptr<platform::StartedProgram> started =
        platform::startProgram(program, parameters, workingFolder);
    if (!started)
        return {};
    return {started->identity(), [started] { return started->isRunning(); }};
}

LaunchWatch::LaunchWatch(UserInterface& ui, WatchTimers& timers, GameControl game,
                         std::string recordPath)
    : ui_(ui), timers_(timers), game_(std::move(game)), record_(std::move(recordPath))
{
}

void LaunchWatch::refuse()
{
    ui_.showMessage(kLaunchInProgressMessage);
    ui_.log(kLaunchInProgressMessage);
}

// The exclusive creation is the test-and-set between launchers. A record
// found there that nobody follows any more is recovered, then claimed again.
bool LaunchWatch::claimRecord(const LaunchRecord& record)
{
    platform::PublishResult claimed = record_.claim(record);
    if (claimed == platform::PublishResult::Exists && !launchInProgress())
        claimed = record_.claim(record);
    switch (claimed) {
    case platform::PublishResult::Published:
        return true;
    case platform::PublishResult::Exists:
        refuse();
        return false;
    case platform::PublishResult::Failed:
        break;
    }
    const std::string line =
        "Le suivi du lancement n'a pas pu être écrit dans " + record_.path() + " : la démo n'est pas lancée";
    ui_.showMessage(line);
    ui_.log(line);
    return false;
}

bool LaunchWatch::writeRecord()
{
    if (record_.update(*launch_))
        return true;
    ui_.log("Le suivi du lancement n'a pas pu être mis à jour dans " + record_.path());
    return false;
}

void LaunchWatch::endLaunch()
{
    if (!record_.remove())
        ui_.log("Le suivi du lancement n'a pas pu être effacé : " + record_.path());
    launch_.reset();
    takenOver_ = false;
    gameProcess_ = {};
    if (onLaunchEnded_)
        onLaunchEnded_();
}

void LaunchWatch::followGame(GameProcess process)
{
    gameProcess_ = std::move(process);
    launch_->game = gameProcess_.identity;
    writeRecord();
}

// What a staging that did not lead to a game put in place is taken back;
// the .cfg files are left alone, as no game ran.
bool LaunchWatch::takeBackStaging(const LaunchRecord& launch, const std::vector<std::string>& staged)
{
    bool ok = true;
    bool announced = false;
    for (const std::string& file : staged) {
        if (!platform::fileExists(file))
            continue; // listed before its copy, which was never made
        if (!announced) {
            ui_.log("Retrait des fichiers copiés pour la démo");
            announced = true;
        }
        if (!giveBackPlace(launch, file, ui_))
            ok = false;
    }
    return ok;
}

std::optional<StagingResult> LaunchWatch::launch(const StagingFields& fields, bool avecDemoCfg)
{
    if (launch_) {
        refuse();
        return std::nullopt;
    }
    LaunchRecord record;
    record.launcher = game_.self;
    record.startedAt = currentLocalTime();
    record.mesDocs = fields.mesDocs;
    record.modDemo = fields.labelMod;
    record.repJeu = fields.repJeu;
    record.nomDemo = fields.nomDemo;
    record.recursive = fields.recursive;
    if (!claimRecord(record))
        return std::nullopt;
    launch_ = record;

    StagingResult staging;
    {
        BusyScope scope(busy_);
        staging = PrepareDemo(fields, ui_, [this](const StagingPlan& plan) {
            launch_->playerDemoCfg = plan.playerDemoCfg;
            launch_->staged = plan.files;
            return writeRecord();
        });
    }
    if (!staging.ok) {
        ui_.showMessage(problemMessage());
        ui_.log("Problème lors de la sauvegarde");
        takeBackStaging(*launch_, staging.staged);
        endLaunch();
        return staging;
    }
    ui_.log("Lancement de la démo");
    timers_.enableTimer2();
    gameSeen_ = false;
    // Written before the start: from here on the player's files may change,
    // and a recovery must restore them even if the game's number is lost.
    launch_->game = platform::ProcessIdentity{};
    writeRecord();
    followGame(game_.start(fields.repJeu + kGameExecutable,
                           gameParameters(staging.modDemo, avecDemoCfg), fields.repJeu));
    return staging;
}

void LaunchWatch::Timer2Timer()
{
    pollCount_ = 0;
    timers_.enableTimer1();
    timers_.disableTimer2();
}

std::optional<CleanupResult> LaunchWatch::Timer1Timer()
{
    // A staging or a cleanup yields to the event loop; a poll arriving then
    // waits for the next tick instead of starting a cleanup inside it.
    if (busy_ || !launch_)
        return std::nullopt;

    if (game_.consoleWindowPresent()) {
        ++pollCount_;
        ui_.log("Le jeu est lancé ... " + std::to_string(pollCount_));
        gameSeen_ = true;
        return std::nullopt;
    }
    // A game still loading, or one that left its console: not over yet.
    if (gameProcess_.running())
        return std::nullopt;

    BusyScope scope(busy_);
    ui_.log("Le jeu est fermé, lancement de la restauration ...");
    const CleanupResult cleanup = CleanupDemo(*launch_, ui_, game_.pause);
    timers_.disableTimer1();
    const LaunchRecord finished = *launch_;
    const bool takenOver = takenOver_;
    endLaunch();
    if (takenOver)
        ui_.showMessage(recoveredMessage(finished, cleanup.ok));
    else if (!cleanup.ok)
        ui_.showMessage(problemMessage());
    return cleanup;
}

LaunchWatch::Recovery LaunchWatch::recoverAbandonedLaunch()
{
    const LaunchRecordFile::Reading found = record_.read();
    switch (found.state) {
    case LaunchRecordFile::State::Absent:
        return Recovery::NoRecord;
    case LaunchRecordFile::State::Unreadable:
        ui_.log("Le suivi de lancement " + record_.path() + " est illisible : il est ignoré et effacé");
        record_.remove();
        return Recovery::Unreadable;
    case LaunchRecordFile::State::Valid:
        break;
    }
    const LaunchRecord& record = found.record;
    if (record.launcher != game_.self && game_.processRunning(record.launcher))
        return Recovery::OtherLauncher;

    // Its launcher has gone: this one takes the launch over.
    launch_ = record;
    launch_->launcher = game_.self;
    takenOver_ = true;
    ui_.log("Reprise du lancement inachevé de la démo " + record.nomDemo + " du " + record.startedAt);
    if (record.game && game_.processRunning(*record.game)) {
        const platform::ProcessIdentity game = *record.game;
        followGame({game, [running = game_.processRunning, game] { return running(game); }});
        gameSeen_ = false;
        pollCount_ = 0;
        timers_.enableTimer1();
        return Recovery::WatchTakenUp;
    }
    finishAbandonedLaunch();
    return Recovery::Finished;
}

void LaunchWatch::finishAbandonedLaunch()
{
    BusyScope scope(busy_);
    bool ok = true;
    if (launch_->game) {
        ui_.log("Le jeu est fermé, lancement de la restauration ...");
        ok = CleanupDemo(*launch_, ui_, game_.pause).ok;
    } else {
        ok = takeBackStaging(*launch_, launch_->staged);
    }
    const LaunchRecord finished = *launch_;
    endLaunch();
    ui_.showMessage(recoveredMessage(finished, ok));
}

bool LaunchWatch::launchInProgress()
{
    if (launch_)
        return true;
    const Recovery recovery = recoverAbandonedLaunch();
    return recovery == Recovery::OtherLauncher || recovery == Recovery::WatchTakenUp;
}

bool LaunchWatch::refusedWhileALaunchIsInProgress()
{
    if (!launchInProgress())
        return false;
    refuse();
    return true;
}

} // namespace logic
