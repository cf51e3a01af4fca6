// The game user folder of the staging and launch tests: .cfg files, a demo
// and the launcher's folder, with the fields a launch reads for that demo.
#pragma once

#include "TestFolder.h"

#include "Staging.h"

#include <string>

namespace launchtest {

// MesDocs with the game user folder: base/demos, two .cfg files (one at the
// root, one in base), the launcher's folder with demo.cfg, and a demo.
struct GameFolders {
    testfolder::TempFolder temp;
    std::string mesDocs = temp.at("Documents");
    std::string gameUser = temp.at("Documents/id Software/Enemy Territory - QUAKE Wars") +
        platform::kSep;
    std::string repJeu = temp.folder("game") + platform::kSep;
    std::string demo = temp.file("demos/valley.ndm", "demo bytes");

    GameFolders()
    {
        temp.folder("Documents/id Software/Enemy Territory - QUAKE Wars/base/demos");
        temp.file("Documents/id Software/Enemy Territory - QUAKE Wars/autoexec.cfg", "root cfg");
        temp.file("Documents/id Software/Enemy Territory - QUAKE Wars/base/etqwconfig.cfg",
                  "base cfg");
        temp.file("game/demo.cfg", "script");
    }

    // What a launch reads from the window for this demo: the game is 1.4, the
    // demo too unless told, and the mod text is `mod`.
    logic::StagingFields stagingFields(const std::string& mod = "base",
                                       const std::string& versionDemo = "1.4") const
    {
        logic::StagingFields f;
        f.labelMod = mod;
        f.versionJeu = "1.4";
        f.versionDemo = versionDemo;
        f.mesDocs = mesDocs;
        f.repJeu = repJeu;
        f.nomDemo = demo;
        return f;
    }

    // A path below the game user folder, given with '/'.
    std::string inGame(const std::string& relative) const
    {
        return gameUser + testfolder::native(relative);
    }
};

} // namespace launchtest
