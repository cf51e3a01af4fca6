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

constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;

// What the player is told when the disk of `folder` has `free` bytes and
// writing the demo out needs `needed`: what is needed rounded up, what is
// left rounded down.
std::string noRoomMessage(const ArchivedDemo& demo, const std::string& folder, std::uint64_t needed,
                          std::uint64_t free)
{
    return "Pas assez de place pour extraire la démo " + demo.entry + " de l'archive " + demo.archive +
        " : il faut " + std::to_string((needed + kMegabyte - 1) / kMegabyte) + " Mo libres dans " + folder +
        ", il n'en reste que " + std::to_string(free / kMegabyte) +
        " Mo. Libérez de la place sur ce disque, puis relancez la démo.";
}

// Whether the disk of the staged demo has room for the archived demo, and
// the margin; said when it has not.
bool roomToExtract(const ArchivedDemo& demo, const std::string& stagedDemo, UserInterface& ui)
{
    const std::string folder = platform::extractFilePath(stagedDemo);
    const std::uint64_t needed = demo.size + kExtractionMarginBytes;
    const std::optional<std::uint64_t> free = demo.freeSpace(folder);
    if (!free || *free >= needed)
        return true;
    const std::string message = noRoomMessage(demo, folder, needed, *free);
    ui.showMessage(message);
    ui.log(message);
    return false;
}

// Writes the archived demo out to its staged place; false, the player told
// why, when it was not written.
bool extractDemo(const ArchivedDemo& demo, const std::string& stagedDemo, UserInterface& ui)
{
    // A demo left there by an earlier launch goes, as a copy would replace it.
    if (platform::entryExists(stagedDemo))
        ui.log("Effacement de l'ancien " + stagedDemo + (platform::deleteFile(stagedDemo) ? " réussi" : " a échoué"));

    const std::string line = "Extraction de la démo " + demo.entry + " de l'archive " + demo.archive +
        " dans le répertoire " + stagedDemo;
    const Extraction extraction = demo.extract(stagedDemo);
    switch (extraction.end) {
    case Extraction::End::Written:
        ui.log(line + " réussie");
        return true;
    case Extraction::End::Cancelled:
        ui.log(line + " annulée : la démo n'est pas lancée");
        return false;
    case Extraction::End::Failed:
        break;
    }
    ui.log(line + " a échoué : " + extraction.reason);
    ui.showMessage("La démo " + demo.entry + " ne peut pas être extraite de l'archive " + demo.archive + " :\n" +
                   extraction.reason + "\n\nElle n'est pas lancée ; vos fichiers .cfg n'ont pas été touchés.");
    return false;
}

} // namespace

StagingResult PrepareDemo(const StagingFields& fields, UserInterface& ui,
                          const BeforeCopies& beforeCopies, const BeforeExtraction& beforeExtraction)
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

    const std::string stagedScript = stagedScriptPath(fields.mesDocs, result.modDemo);
    const std::string stagedDemo = stagedDemoPath(fields.mesDocs, result.modDemo);
    if (fields.archived) {
        const ArchivedDemo& demo = *fields.archived;
        result.ok = false;
        if (!roomToExtract(demo, stagedDemo, ui)) {
            result.told = true;
            return result;
        }
        if (beforeExtraction && !beforeExtraction(stagedDemo))
            return result;
        if (!extractDemo(demo, stagedDemo, ui)) {
            result.told = true;
            return result;
        }
        result.ok = true;
        result.staged.push_back(stagedDemo);
    }

    result.backup = backupPass(fields.mesDocs, fields.recursive, ui);
    if (!result.backup->ok)
        result.ok = false;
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

    if (fields.archived)
        return result;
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
