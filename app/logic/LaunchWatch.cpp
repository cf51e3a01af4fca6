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

CleanupResult CleanupDemo(const CleanupFields& fields, UserInterface& ui,
                          const std::function<void(unsigned)>& pause)
{
    CleanupResult result;
    result.restore = restorePass(fields.mesDocs, fields.recursive, ui);
    result.ok = result.restore.ok;

    // The line names the launcher's own demo.cfg, as the copy's line does.
    const std::string scriptLine = "Effacement de " + fields.repJeu + kDemoScriptName;
    if (platform::deleteFile(stagedScriptPath(fields.mesDocs, fields.modDemo))) {
        ui.log(scriptLine + " réussi");
    } else {
        ui.log(scriptLine + " a échoué");
        result.ok = false;
    }

    pause(kCleanupPauseMilliseconds);

    const std::string stagedDemo = stagedDemoPath(fields.mesDocs, fields.modDemo);
    const std::string demoLine =
        "Effacement de la démo " + fields.nomDemo + " dans le répertoire " + stagedDemo;
    if (platform::deleteFile(stagedDemo)) {
        ui.log(demoLine + " réussi");
    } else {
        ui.log(demoLine + " a échoué");
        result.ok = false;
    }
    return result;
}

LaunchWatch::LaunchWatch(UserInterface& ui, WatchTimers& timers, GameControl game)
    : ui_(ui), timers_(timers), game_(std::move(game))
{
}

StagingResult LaunchWatch::launch(const StagingFields& fields, bool avecDemoCfg)
{
    StagingResult staging;
    {
        BusyScope scope(busy_);
        staging = PrepareDemo(fields, ui_);
    }
    if (!staging.ok) {
        ui_.showMessage(problemMessage());
        ui_.log("Problème lors de la sauvegarde");
        return staging;
    }
    ui_.log("Lancement de la démo");
    timers_.enableTimer2();
    gameSeen_ = false;
    game_.start(fields.repJeu + kGameExecutable, gameParameters(staging.modDemo, avecDemoCfg),
                fields.repJeu);
    return staging;
}

void LaunchWatch::Timer2Timer()
{
    pollCount_ = 0;
    timers_.enableTimer1();
    timers_.disableTimer2();
}

std::optional<CleanupResult> LaunchWatch::Timer1Timer(const CleanupFields& fields)
{
    // A staging or a cleanup yields to the event loop; a poll arriving then
    // waits for the next tick instead of starting a cleanup inside it.
    if (busy_)
        return std::nullopt;

    if (game_.consoleWindowPresent()) {
        ++pollCount_;
        ui_.log("Le jeu est lancé ... " + std::to_string(pollCount_));
        gameSeen_ = true;
        return std::nullopt;
    }
    if (!gameSeen_)
        return std::nullopt;

    BusyScope scope(busy_);
    ui_.log("Le jeu est fermé, lancement de la restauration ...");
    const CleanupResult cleanup = CleanupDemo(fields, ui_, game_.pause);
    timers_.disableTimer1();
    if (!cleanup.ok)
        ui_.showMessage(problemMessage());
    return cleanup;
}

} // namespace logic
