// The staging before a launch: version check, backup of the player's .cfg
// files, and the two files the game will read (demo.cfg in the mod folder,
// the demo as TorvaneDemo.ndm in its demos folder).
#pragma once

#include "CfgPasses.h"
#include "UserInterface.h"

#include <optional>
#include <string>

namespace logic {

// The working-state fields the staging reads.
struct StagingFields {
    std::string labelMod;    // LabelMod: the mod found in the demo
    std::string versionJeu;  // VersionJeu: the installed game version
    std::string versionDemo; // VersionDemo: the demo's game version
    std::string mesDocs;     // MesDocs, without a trailing separator
    std::string repJeu;      // RepJeu, the launcher's folder with its trailing separator
    std::string nomDemo;     // NomDemo, the full path of the demo
    bool recursive = true;   // CheckBox1: the backup walks sub-folders
};

struct StagingResult {
    std::string modDemo; // ModDemo: the mod folder of this launch
    bool ok = true;      // OkFlag: every step succeeded
    std::optional<PassResult> backup; // the backup pass; none after a version mismatch
};

// Checks the versions (a mismatch shows its box and ends the staging), runs
// the backup pass, then copies demo.cfg and the demo, both attempted whatever
// came before. Creates no folder; a failed step clears `ok`.
StagingResult PrepareDemo(const StagingFields& fields, UserInterface& ui);

} // namespace logic
