#include "Staging.h"

#include "GamePaths.h"

#include <platform/Platform.h>

namespace logic {

StagingResult PrepareDemo(const StagingFields& fields, UserInterface& ui)
{
    StagingResult result;
    result.modDemo = fields.labelMod;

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

    const std::string script = fields.repJeu + kDemoScriptName;
    if (platform::copyFile(script, stagedScriptPath(fields.mesDocs, result.modDemo))) {
        ui.log("Copie de " + script + " réussie");
    } else {
        ui.log("Copie de " + script + " a échoué");
        result.ok = false;
    }

    const std::string stagedDemo = stagedDemoPath(fields.mesDocs, result.modDemo);
    const std::string demoLine = "Copie de la démo " + fields.nomDemo + " dans le répertoire " + stagedDemo;
    if (platform::copyFile(fields.nomDemo, stagedDemo)) {
        ui.log(demoLine + " réussie");
    } else {
        ui.log(demoLine + " a échoué");
        result.ok = false;
    }
    return result;
}

} // namespace logic
