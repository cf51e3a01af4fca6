// The staging before a launch: version check, backup of the player's .cfg
// files, and the two files the game will read (demo.cfg in the mod folder,
// the demo as TorvaneDemo.ndm in its demos folder). A demo inside an archive
// is written out there from the archive instead of copied.
#pragma once

#include "CfgPasses.h"
#include "UserInterface.h"

#include <platform/Platform.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace logic {

// Room left on the disk beyond an extracted demo's own bytes: the game
// writes there too while it plays (its logs, screenshots, settings).
inline constexpr std::uint64_t kExtractionMarginBytes = std::uint64_t{64} << 20;

// How writing a demo out of its archive ended.
struct Extraction {
    enum class End { Written, Cancelled, Failed };
    End end = End::Failed;
    std::string reason; // why it failed, for the player
};

// A demo that lies inside an archive. The staging knows no archive format:
// the caller gives it the means to write the demo out.
struct ArchivedDemo {
    std::string archive;    // the archive's whole path
    std::string entry;      // the demo's path inside it, as the player reads it
    std::uint64_t size = 0; // its bytes once written out
    // Writes the demo to `target`, a file that does not exist yet, and leaves
    // no file there unless it was written whole.
    std::function<Extraction(const std::string& target)> extract;
    // The bytes free on the disk of a folder (tests make it short).
    std::function<std::optional<std::uint64_t>(const std::string& folder)> freeSpace = platform::freeDiskSpace;
};

// The working-state fields the staging reads.
struct StagingFields {
    std::string labelMod;    // LabelMod: the mod found in the demo
    std::string versionJeu;  // VersionJeu: the installed game version, "" when unknown
    std::string versionDemo; // VersionDemo: the demo's game version
    std::string mesDocs;     // MesDocs, without a trailing separator
    std::string repJeu;      // RepJeu, the launcher's folder with its trailing separator
    std::string nomDemo;     // NomDemo, the full path of the demo
    bool recursive = true;   // CheckBox1: the backup walks sub-folders
    // A demo inside an archive, written out in place of the copy of nomDemo
    // (then the archive's path and the entry's, which names no file).
    std::optional<ArchivedDemo> archived;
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
    // The staging stopped on something the player has been told of in its
    // own words (no room for an extraction, an archive that cannot be read)
    // or asked for (a cancelled extraction): no problem box follows.
    bool told = false;
    std::optional<PassResult> backup; // the backup pass; none after a version mismatch
    bool playerDemoCfg = false;       // as in the plan
    std::vector<std::string> staged;  // the staged files it did copy
};

// Told the plan before the first copy; false stops the staging there.
using BeforeCopies = std::function<bool(const StagingPlan& plan)>;
// Told the staged demo's path before a demo is written out of its archive;
// false stops the staging there.
using BeforeExtraction = std::function<bool(const std::string& stagedDemo)>;

// Checks the versions (an unknown installed version or a mismatch shows its
// box and ends the staging). A demo inside an archive is then written out
// first, before any backup: after a check of the room on the disk (the
// demo's size and kExtractionMarginBytes; too little is said and ends the
// staging) and `beforeExtraction`; one that cannot be written out, or whose
// writing is cancelled, ends the staging with nothing staged. Then it runs
// the backup pass, keeps the player's own demo.cfg of the mod folder beside
// the backed-up files (savedPlayerScriptPath), tells `beforeCopies` what it
// will copy, then copies demo.cfg (not when the player's own could not be
// kept) and the demo (unless written out already), both attempted whatever
// came before. Creates no folder of the mod; a failed step clears `ok`.
StagingResult PrepareDemo(const StagingFields& fields, UserInterface& ui,
                          const BeforeCopies& beforeCopies = {},
                          const BeforeExtraction& beforeExtraction = {});

} // namespace logic
