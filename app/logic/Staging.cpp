#include "Staging.h"

#include "GamePaths.h"
#include "GameVersion.h"

#include <platform/Platform.h>

namespace logic {

namespace {

// Copies the player's own demo.cfg to where the cleanup takes it back from.
// The backup pass has put it there already when it walked the mod folder;
// this also covers a walk without sub-folders.
bool keepPlayerScript(const std::string& script, const std::string& saved, UserInterface& ui)
{
    platform::forceDirectories(platform::extractFilePath(saved));
    if (platform::copyFile(script, saved)) {
        ui.log("Sauvegarde de : " + saved + " réussie");
        return true;
    }
    ui.log("Sauvegarde de : " + saved + " ratée");
    return false;
}

} // namespace

StagingResult PrepareDemo(const StagingFields& fields, UserInterface& ui,
                          const BeforeCopies& beforeCopies)
{
    StagingResult result;
    result.modDemo = fields.labelMod;

    // An unknown installed version tells nothing about the demos the game
    // plays, not even those of unknown version.
    if (fields.versionJeu.empty()) {
        const std::string message = unknownGameVersionMessage();
        ui.showMessage(message);
        ui.log(message);
        result.ok = false;
        return result;
    }
    // Compared byte for byte: case and blanks count.
    if (fields.versionJeu != fields.versionDemo) {
        ui.showMessage("Version du jeu : " + fields.versionJeu + "  Version de la démo : " +
                       fields.versionDemo);
        ui.log("Le version du jeu ne correspond pas avec la version de la démo");
        result.ok = false;
        return result;
    }

    result.backup = backupPass(fields.mesDocs, fields.recursive, ui);
    if (!result.backup->ok)
        result.ok = false;

    const std::string stagedScript = stagedScriptPath(fields.mesDocs, result.modDemo);
    const std::string stagedDemo = stagedDemoPath(fields.mesDocs, result.modDemo);
    // No launch is in progress, so a demo.cfg in the mod folder is the
    // player's. A read-only one refuses our copy by itself.
    result.playerDemoCfg = platform::fileExists(stagedScript);
    bool scriptMayBeCopied = true;
    if (result.playerDemoCfg && !platform::isReadOnly(stagedScript)) {
        scriptMayBeCopied = keepPlayerScript(
            stagedScript, savedPlayerScriptPath(fields.mesDocs, result.modDemo), ui);
    }

    StagingPlan plan;
    plan.playerDemoCfg = result.playerDemoCfg;
    plan.backedUp = result.backup->copied;
    if (scriptMayBeCopied)
        plan.files.push_back(stagedScript);
    plan.files.push_back(stagedDemo);
    if (beforeCopies && !beforeCopies(plan)) {
        result.ok = false;
        return result;
    }

    const std::string script = fields.repJeu + kDemoScriptName;
    if (scriptMayBeCopied && platform::copyFile(script, stagedScript)) {
        ui.log("Copie de " + script + " réussie");
        result.staged.push_back(stagedScript);
    } else {
        ui.log("Copie de " + script + " a échoué");
        result.ok = false;
    }

    const std::string demoLine = "Copie de la démo " + fields.nomDemo + " dans le répertoire " + stagedDemo;
    if (platform::copyFile(fields.nomDemo, stagedDemo)) {
        ui.log(demoLine + " réussie");
        result.staged.push_back(stagedDemo);
    } else {
        ui.log(demoLine + " a échoué");
        result.ok = false;
    }
    return result;
}

} // namespace logic
