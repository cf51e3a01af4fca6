#include "LaunchWatch.h"

#include "GamePaths.h"
#include "SetAside.h"
#include "Settings.h"

#include <algorithm>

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

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Gives the place of one staged file back as it was before the staging: the
// player's own demo.cfg is put back, anything else staged is deleted; a file
// already gone is given back. Logs its line; false when it failed.
bool giveBackPlace(const LaunchRecord& launch, const std::string& staged, UserInterface& ui)
{
    const std::string script = stagedScriptPath(launch.mesDocs, launch.modDemo);
    if (staged == script && launch.playerDemoCfg) {
        const bool ok = platform::copyFile(savedPlayerScriptPath(launch.mesDocs, launch.modDemo), script);
        ui.log("Remise en place du demo.cfg du joueur : " + script + (ok ? " réussie" : " a échoué"));
        return ok;
    }
    // The script's line names the launcher's own demo.cfg, as the copy's line
    // does; the demo's line the demo, or the archive it was written out of.
    const std::string line = staged == script ? "Effacement de " + launch.repJeu + kDemoScriptName
        : launch.archive.empty()
        ? "Effacement de la démo " + launch.nomDemo + " dans le répertoire " + staged
        : "Effacement de la démo " + launch.entry + " extraite de l'archive " + launch.archive +
            " dans le répertoire " + staged;
    if (!platform::entryExists(staged)) {
        ui.log(line + " réussi (déjà absent)");
        return true;
    }
    const bool ok = platform::deleteFile(staged);
    ui.log(line + (ok ? " réussi" : " a échoué"));
    return ok;
}

// The files a launch of this record can have staged, directly below the game
// user folder of the record's own documents folder: the script, then the
// demo. None when the record names anything else, said in one line and one
// message: a record is trusted with deletions only for what a launch stages.
std::optional<std::vector<std::string>> stagedPair(const LaunchRecord& launch, UserInterface& ui)
{
    std::vector<std::string> foreign;
    std::vector<std::string> pair;
    if (isModName(launch.modDemo)) {
        pair = {stagedScriptPath(launch.mesDocs, launch.modDemo),
                stagedDemoPath(launch.mesDocs, launch.modDemo)};
        for (const std::string& file : launch.staged) {
            if (!contains(pair, file))
                foreign.push_back(file);
        }
    } else {
        foreign.push_back("le mod « " + launch.modDemo + " »");
        foreign.insert(foreign.end(), launch.staged.begin(), launch.staged.end());
    }
    if (foreign.empty())
        return pair;
    const std::string line = "Le suivi du lancement de la démo " + launch.nomDemo +
        " nomme ce qu'un lancement ne copie jamais (" + joined(foreign) +
        ") : aucun fichier copié pour la démo n'est effacé";
    ui.log(line);
    ui.showMessage(line + ". Vos fichiers .cfg sont restaurés depuis " + backupFolder(launch.mesDocs) +
                   " comme après toute démo.");
    return std::nullopt;
}

// What one message tells the player about a launch that another launcher had
// left unfinished, once it is finished.
std::string recoveredMessage(const LaunchRecord& launch, const CleanupResult& cleanup)
{
    const std::string unfinished = "Le lancement de la démo " + launch.nomDemo + " du " +
        launch.startedAt + " ne s'était pas terminé.";
    if (!cleanup.ok)
        return unfinished + " Sa fin a échoué en partie. " + problemMessage();
    if (!launch.mayHaveChangedFiles())
        return unfinished + " Le jeu n'avait pas démarré : les fichiers copiés pour la démo ont "
                            "été retirés, vos fichiers .cfg n'avaient pas changé.";
    std::string message = unfinished + " Vos fichiers .cfg ont été restaurés et les fichiers copiés "
                                       "pour la démo retirés.";
    if (!cleanup.kept.empty())
        message += " Ces fichiers, modifiés après la fin de la démo, sont gardés tels quels : " +
            joined(cleanup.kept) + " ; leurs copies d'avant la démo sont dans " +
            cleanup.setAsideFolder + ".";
    return message;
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
                          const std::function<void(unsigned)>& pause,
                          std::optional<std::int64_t> changedAfter)
{
    CleanupResult result;
    SetAsideFolder aside(launch.mesDocs, ui);
    // A file written after the game was last seen is the player's own.
    const auto changedLater = [&](const std::string& file) {
        return changedAfter && platform::lastWriteSeconds(file) > *changedAfter;
    };
    if (launch.wholeBackupFolder) {
        result.restore = restorePass(launch.mesDocs, launch.recursive, ui);
    } else {
        std::vector<std::string> places;
        for (const std::string& place : launch.backedUp) {
            if (!isCfgPlace(place)) {
                ui.log("Le suivi du lancement nomme " + place +
                       " parmi les fichiers sauvegardés : ce n'est pas un fichier .cfg du jeu, il "
                       "n'est pas restauré");
                continue;
            }
            const std::string file = fileAtPlace(launch.mesDocs, place);
            if (changedLater(file)) {
                ui.log(file + " a été modifié après la fin de la démo : il est gardé tel quel");
                result.kept.push_back(file);
                aside.move(backupCopyAtPlace(launch.mesDocs, place), place);
                continue;
            }
            places.push_back(place);
        }
        result.restore = restoreFiles(launch.mesDocs, places, ui);
    }
    result.ok = result.restore.ok;

    const std::optional<std::vector<std::string>> pair = stagedPair(launch, ui);
    if (pair && !giveBackPlace(launch, pair->front(), ui))
        result.ok = false;
    pause(kCleanupPauseMilliseconds);
    if (pair && !giveBackPlace(launch, pair->back(), ui))
        result.ok = false;

    // The .cfg files the game made during the demo go, never deleted: those
    // the backup did not copy, written since the game was started.
    if (!launch.wholeBackupFolder && launch.backupMade && launch.gameStartedAt) {
        const std::string script =
            pair ? placeInGameUserFolder(pair->front(), launch.mesDocs) : std::string();
        for (const std::string& place : cfgPlaces(launch.mesDocs, launch.recursive, ui)) {
            const std::string file = fileAtPlace(launch.mesDocs, place);
            if (contains(launch.backedUp, place) || place == script || changedLater(file)
                || platform::lastWriteSeconds(file) < *launch.gameStartedAt - kFileTimeSlackSeconds)
                continue;
            ui.log(file + " est apparu pendant la démo : il est mis de côté");
            aside.move(file, place);
        }
    }
    result.setAsideFolder = aside.path();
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
    if (claimed == platform::PublishResult::Exists) {
        if (launchInProgress()) {
            refuse();
            return false;
        }
        if (refusedWhileARestoreIsUnfinished())
            return false;
        claimed = record_.claim(record);
    }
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

// A launch whose restore failed for some files keeps its record, naming
// them: their backup copies are then the only good ones, and nothing may
// overwrite them.
void LaunchWatch::endLaunch(const CleanupResult& cleanup)
{
    LaunchRecord finished = *launch_;
    launch_.reset();
    takenOver_ = false;
    gameProcess_ = {};
    finished.unrestored.clear();
    for (const FailedFile& failed : cleanup.restore.failed)
        finished.unrestored.push_back(failed.place);
    unrestored_ = cleanup.restore.failed;
    if (finished.unrestored.empty()) {
        finishRecord(finished);
    } else if (record_.update(finished)) {
        ui_.log("Restauration inachevée : le suivi du lancement est gardé tant que ces fichiers ne "
                "sont pas restaurés : " + joined(finished.unrestored));
    } else {
        ui_.log("Le suivi du lancement n'a pas pu être mis à jour dans " + record_.path());
    }
    removeClaims(heldClaims_);
    heldClaims_.clear();
    if (onLaunchEnded_)
        onLaunchEnded_();
}

// A finished launch's record goes; one that cannot be removed is marked
// done, or set aside, so that it is never recovered again.
void LaunchWatch::finishRecord(LaunchRecord finished)
{
    // Windows refuses to delete a file another launcher reads at that
    // instant: tried again for a moment.
    for (int attempt = 1; attempt <= kRecordRemoveAttempts; ++attempt) {
        if (record_.remove() || !platform::entryExists(record_.path()))
            return;
        if (attempt < kRecordRemoveAttempts)
            game_.pause(kClaimWaitMilliseconds);
    }
    finished.done = true;
    if (record_.update(finished)) {
        ui_.log("Le suivi du lancement n'a pas pu être effacé : il est marqué comme terminé dans " +
                record_.path());
        return;
    }
    const std::string setAside = record_.setAside("fini");
    ui_.log(setAside.empty() ? "Le suivi du lancement n'a pas pu être effacé : " + record_.path()
                             : "Le suivi du lancement n'a pas pu être effacé : il est mis de côté sous " +
                                   setAside);
}

// A record that cannot be used is moved out of the way under another name,
// so that it never blocks a launch; its removal is the last resort.
void LaunchWatch::setAsideRecord(const std::string& why, const std::string& line)
{
    const std::string setAside = record_.setAside(why);
    std::string text = line;
    if (!setAside.empty())
        text += " : il est mis de côté sous " + setAside;
    else if (record_.remove())
        text += " : il est effacé";
    else
        text += " : il n'a pu être ni mis de côté ni effacé";
    ui_.log(text);
    ui_.showMessage(text);
}

void LaunchWatch::followGame(GameProcess process)
{
    gameProcess_ = std::move(process);
    launch_->game = gameProcess_.identity;
    writeRecord();
}

// What a staging that did not lead to a game put in place is taken back;
// the .cfg files are left alone, as no game ran.
bool LaunchWatch::takeBackStaging(const LaunchRecord& launch)
{
    const std::optional<std::vector<std::string>> pair = stagedPair(launch, ui_);
    if (!pair)
        return true;
    bool ok = true;
    bool announced = false;
    for (const std::string& file : *pair) {
        if (!contains(launch.staged, file) || !platform::entryExists(file))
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
    if (launch_ || launchInProgress()) {
        refuse();
        return std::nullopt;
    }
    if (refusedWhileARestoreIsUnfinished())
        return std::nullopt;
    LaunchRecord record;
    record.launcher = game_.self;
    record.startedAt = currentLocalTime();
    record.mesDocs = fields.mesDocs;
    record.modDemo = fields.labelMod;
    record.repJeu = fields.repJeu;
    record.nomDemo = fields.nomDemo;
    if (fields.archived) {
        record.archive = fields.archived->archive;
        record.entry = fields.archived->entry;
    }
    record.recursive = fields.recursive;
    if (!claimRecord(record))
        return std::nullopt;
    launch_ = record;

    StagingResult staging;
    {
        BusyScope scope(busy_);
        staging = PrepareDemo(
            fields, ui_,
            [this](const StagingPlan& plan) {
                launch_->playerDemoCfg = plan.playerDemoCfg;
                launch_->backupMade = true;
                launch_->backedUp = plan.backedUp;
                launch_->staged = plan.files;
                return writeRecord();
            },
            // Listed before it is written out: a launcher that dies meanwhile
            // leaves it half written, and the recovery removes it.
            [this](const std::string& stagedDemo) {
                launch_->staged = {stagedDemo};
                return writeRecord();
            });
    }
    if (!staging.ok) {
        if (!staging.told) {
            ui_.showMessage(problemMessage());
            ui_.log("Problème lors de la sauvegarde");
        }
        launch_->staged = staging.staged;
        takeBackStaging(*launch_);
        endLaunch({});
        return staging;
    }
    ui_.log("Lancement de la démo");
    timers_.enableTimer2();
    gameSeen_ = false;
    // Written before the start: from here on the player's files may change,
    // and a recovery must restore them even if the game's number is lost.
    launch_->game = platform::ProcessIdentity{};
    launch_->gameStartedAt = game_.now();
    launch_->lastSeen = launch_->gameStartedAt;
    pollsSinceSeenWritten_ = 0;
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

    const bool windowPresent = game_.consoleWindowPresent();
    if (windowPresent || gameProcess_.running()) {
        if (++pollsSinceSeenWritten_ >= kLastSeenRefreshPolls) {
            pollsSinceSeenWritten_ = 0;
            launch_->lastSeen = game_.now();
            writeRecord();
        }
    }
    if (windowPresent) {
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
    endLaunch(cleanup);
    if (takenOver)
        ui_.showMessage(recoveredMessage(finished, cleanup));
    else if (!cleanup.ok)
        ui_.showMessage(problemMessage());
    return cleanup;
}

bool LaunchWatch::launcherRuns(const platform::ProcessIdentity& launcher) const
{
    // A launcher always knows its own start time: a record without one was
    // not written by a launcher that runs.
    return launcher != game_.self && launcher.startTime != 0 && game_.processRunning(launcher);
}

// Takes the abandoned record from its gone launcher, exactly one launcher
// succeeding. Gives back the record as taken, naming this launcher; none
// when another launcher took it, or when the record changed meanwhile: the
// caller then reads it again.
std::optional<LaunchRecord> LaunchWatch::claimAbandoned(const LaunchRecord& record)
{
    std::vector<platform::ProcessIdentity> chain{record.launcher};
    std::vector<std::string> walked;
    // Whether the record is still that of a gone launcher of this chain: not
    // taken, or taken and finished, by another launcher meanwhile.
    const auto stillAbandoned = [this, &chain]() -> std::optional<LaunchRecord> {
        const LaunchRecordFile::Reading now = record_.read();
        if (now.state != LaunchRecordFile::State::Valid || now.record.done
            || !now.record.unrestored.empty()
            || std::find(chain.begin(), chain.end(), now.record.launcher) == chain.end())
            return std::nullopt;
        return now.record;
    };
    int failures = 0;
    for (;;) {
        const std::string claim = record_.claimPath(chain);
        switch (LaunchRecordFile::publishClaim(claim, game_.self)) {
        case platform::PublishResult::Published: {
            walked.push_back(claim);
            std::optional<LaunchRecord> taken = stillAbandoned();
            if (!taken) {
                removeClaims(walked);
                return std::nullopt;
            }
            taken->launcher = game_.self;
            // Once the record names this launcher, which runs, no other one
            // takes it: the claims can go.
            if (record_.update(*taken))
                removeClaims(walked);
            else
                heldClaims_ = walked;
            return taken;
        }
        case platform::PublishResult::Exists: {
            const std::optional<platform::ProcessIdentity> read = LaunchRecordFile::claimantOf(claim);
            if (!read && ++failures < kClaimAttempts) {
                // Being removed at that instant: look again.
                game_.pause(kClaimWaitMilliseconds);
                if (!stillAbandoned())
                    return std::nullopt;
                break;
            }
            const platform::ProcessIdentity claimant = read.value_or(platform::ProcessIdentity{});
            if (launcherRuns(claimant)) {
                // Another launcher takes it: wait until it has (the record
                // names it, or is gone), or has died.
                while (platform::entryExists(claim) && launcherRuns(claimant) && stillAbandoned()) {
                    game_.pause(kClaimWaitMilliseconds);
                    ui_.processMessages();
                }
                return std::nullopt;
            }
            // That claimant died holding its claim: the next claim takes the
            // record from it.
            walked.push_back(claim);
            chain.push_back(claimant);
            break;
        }
        case platform::PublishResult::Failed:
            // A claim being removed at that instant refuses the name on
            // Windows for a moment: try again. Where no claim can ever be
            // written, the record is taken as before claims existed.
            if (++failures < kClaimAttempts) {
                game_.pause(kClaimWaitMilliseconds);
                break;
            }
            LaunchRecord taken = record;
            taken.launcher = game_.self;
            return taken;
        }
    }
}

// Windows refuses to delete a file another launcher reads at that instant:
// each claim is tried again for a while.
void LaunchWatch::removeClaims(const std::vector<std::string>& claims)
{
    for (const std::string& claim : claims) {
        for (int attempt = 1; !platform::deleteFile(claim) && platform::entryExists(claim); ++attempt) {
            if (attempt == kClaimAttempts) {
                ui_.log("La réservation " + claim + " n'a pas pu être effacée");
                break;
            }
            game_.pause(kClaimWaitMilliseconds);
        }
    }
}

LaunchWatch::Recovery LaunchWatch::recoverAbandonedLaunch()
{
    LaunchRecord taken;
    for (;;) {
        const LaunchRecordFile::Reading found = record_.read();
        switch (found.state) {
        case LaunchRecordFile::State::Absent:
            return Recovery::NoRecord;
        case LaunchRecordFile::State::Unreadable:
            setAsideRecord("illisible", "Le suivi de lancement " + record_.path() +
                                            " est illisible, il est ignoré");
            return Recovery::Unreadable;
        case LaunchRecordFile::State::Valid:
            break;
        }
        const LaunchRecord& record = found.record;
        if (record.done) {
            finishRecord(record);
            return Recovery::NoRecord;
        }
        if (!record.unrestored.empty())
            return retryUnfinishedRestore(record) ? Recovery::Finished : Recovery::RestoreUnfinished;
        if (launcherRuns(record.launcher))
            return Recovery::OtherLauncher;
        if (record.launcher == game_.self) {
            taken = record; // this very process left it
            break;
        }
        if (const std::optional<LaunchRecord> claimed = claimAbandoned(record)) {
            taken = *claimed;
            break;
        }
    }

    // Its launcher has gone: this one takes the launch over.
    launch_ = taken;
    takenOver_ = true;
    ui_.log("Reprise du lancement inachevé de la démo " + taken.nomDemo + " du " + taken.startedAt);
    if (taken.game && game_.processRunning(*taken.game)) {
        const platform::ProcessIdentity game = *taken.game;
        followGame({game, [running = game_.processRunning, game] { return running(game); }});
        gameSeen_ = false;
        pollCount_ = 0;
        pollsSinceSeenWritten_ = 0;
        timers_.enableTimer1();
        return Recovery::WatchTakenUp;
    }
    finishAbandonedLaunch();
    return Recovery::Finished;
}

void LaunchWatch::finishAbandonedLaunch()
{
    BusyScope scope(busy_);
    CleanupResult cleanup;
    if (launch_->mayHaveChangedFiles()) {
        ui_.log("Le jeu est fermé, lancement de la restauration ...");
        // Unless the game was left running, the files written once it was no
        // longer seen are the player's.
        std::optional<std::int64_t> changedAfter;
        if (launch_->lastSeen && !launch_->gameLeftRunning)
            changedAfter = *launch_->lastSeen + kLastSeenMarginSeconds;
        cleanup = CleanupDemo(*launch_, ui_, game_.pause, changedAfter);
    } else {
        cleanup.ok = takeBackStaging(*launch_);
    }
    const LaunchRecord finished = *launch_;
    endLaunch(cleanup);
    ui_.showMessage(recoveredMessage(finished, cleanup));
}

// Tries the files of an unfinished restore again; true once they are all
// back and the record gone.
bool LaunchWatch::retryUnfinishedRestore(LaunchRecord record)
{
    ui_.log("Nouvelle tentative de restauration après la démo " + record.nomDemo + " du " +
            record.startedAt);
    const PassResult retry = restoreFiles(record.mesDocs, record.unrestored, ui_);
    unrestored_ = retry.failed;
    if (retry.failed.empty()) {
        std::vector<std::string> files;
        for (const std::string& place : record.unrestored)
            files.push_back(fileAtPlace(record.mesDocs, place));
        record.unrestored.clear();
        finishRecord(record);
        ui_.showMessage("Les fichiers .cfg que la restauration après la démo " + record.nomDemo +
                        " du " + record.startedAt +
                        " n'avait pas pu remettre en place ont été restaurés : " + joined(files) + ".");
        return true;
    }
    record.unrestored.clear();
    for (const FailedFile& failed : retry.failed)
        record.unrestored.push_back(failed.place);
    record_.update(record);
    return false;
}

bool LaunchWatch::refusedWhileARestoreIsUnfinished()
{
    const LaunchRecordFile::Reading found = record_.read();
    if (found.state != LaunchRecordFile::State::Valid || found.record.unrestored.empty())
        return false;
    LaunchRecord record = found.record;
    std::string files;
    for (const std::string& place : record.unrestored) {
        std::string reason;
        for (const FailedFile& failed : unrestored_) {
            if (failed.place == place)
                reason = failed.reason;
        }
        files += "\n" + fileAtPlace(record.mesDocs, place) + (reason.empty() ? "" : " : " + reason);
    }
    const std::string refusal = "La restauration après la démo " + record.nomDemo + " du " +
        record.startedAt + " n'a pas pu remettre en place ces fichiers :" + files +
        "\nLeurs copies dans " + backupFolder(record.mesDocs) +
        " sont les seules de vos fichiers d'avant la démo : aucune démo n'est lancée et aucune "
        "sauvegarde n'est faite tant qu'elles ne sont pas restaurées (corrigez le problème, puis "
        "relancez Torvane DemoLauncher ou utilisez « Restauration des CFG »).";
    const std::string question = refusal +
        "\n\nGarder ces fichiers tels qu'ils sont maintenant et mettre leurs copies de côté dans " +
        backupFolder(record.mesDocs) + " ?";
    if (!ui_.confirm(question)) {
        ui_.log("Restauration inachevée : la demande est refusée");
        return true;
    }
    SetAsideFolder aside(record.mesDocs, ui_);
    std::vector<std::string> left;
    for (const std::string& place : record.unrestored) {
        if (!aside.move(backupCopyAtPlace(record.mesDocs, place), place))
            left.push_back(place);
    }
    record.unrestored = left;
    if (!left.empty()) {
        record_.update(record);
        ui_.showMessage("Ces copies n'ont pas pu être mises de côté : " + joined(left) +
                        ". Aucune démo n'est lancée.");
        return true;
    }
    ui_.log("Les copies des fichiers non restaurés sont dans " + aside.path());
    finishRecord(record);
    return false;
}

void LaunchWatch::manualRestoreEnded(const PassResult& restore)
{
    const LaunchRecordFile::Reading found = record_.read();
    if (found.state != LaunchRecordFile::State::Valid || found.record.unrestored.empty())
        return;
    LaunchRecord record = found.record;
    std::vector<std::string> left;
    for (const std::string& place : record.unrestored) {
        if (!contains(restore.copied, place))
            left.push_back(place);
    }
    if (left.size() == record.unrestored.size())
        return;
    record.unrestored = left;
    if (left.empty()) {
        ui_.log("Les fichiers restés non restaurés après la démo " + record.nomDemo + " du " +
                record.startedAt + " sont restaurés");
        finishRecord(record);
    } else {
        record_.update(record);
    }
}

void LaunchWatch::launcherLeaves()
{
    if (!launch_ || !launch_->game)
        return;
    launch_->gameLeftRunning = true;
    writeRecord();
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
