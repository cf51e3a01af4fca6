// The staging before a launch: version check, backup of the player's .cfg
// files, and the two files the game will read (demo.cfg in the mod folder,
// the demo as TorvaneDemo.ndm in its demos folder).
#pragma once

#include "CfgPasses.h"
#include "UserInterface.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace logic {

// The working-state fields the staging reads.
struct StagingFields {
    std::string labelMod;    // LabelMod: the mod found in the demo
    std::string versionJeu;  // VersionJeu: the installed game version, "" when unknown
    std::string versionDemo; // VersionDemo: the demo's game version
    std::string mesDocs;     // MesDocs, without a trailing separator
    std::string repJeu;      // RepJeu, the launcher's folder with its trailing separator
    std::string nomDemo;     // NomDemo, the full path of the demo
    bool recursive = true;   // CheckBox1: the backup walks sub-folders
};

// What the staging is about to put in place, told before its first copy.
struct StagingPlan {
    bool playerDemoCfg = false;     // the mod folder holds a demo.cfg of the player's
    std::vector<std::string> files; // the staged files it is going to copy
    std::vector<std::string> backedUp; // the places of the .cfg files the backup copied
};

struct StagingResult {
    std::string modDemo; // ModDemo: the mod folder of this launch
    bool ok = true;      // OkFlag: every step succeeded
    std::optional<PassResult> backup; // the backup pass; none after a version mismatch
    bool playerDemoCfg = false;       // as in the plan
    std::vector<std::string> staged;  // the staged files it did copy
};

// Told the plan before the first copy; false stops the staging there.
using BeforeCopies = std::function<bool(const StagingPlan& plan)>;

// Checks the versions (an unknown installed version or a mismatch shows its
// box and ends the staging), runs the backup pass, keeps the player's own
// demo.cfg of the mod folder beside the backed-up files
// (savedPlayerScriptPath), tells `beforeCopies` what it will copy, then
// copies demo.cfg (not when the player's own could not be kept) and the
// demo, both attempted whatever came before. Creates no folder of the mod; a
// failed step clears `ok`.
StagingResult PrepareDemo(const StagingFields& fields, UserInterface& ui,
                          const BeforeCopies& beforeCopies = {});

} // namespace logic
