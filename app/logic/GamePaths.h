// The paths the launcher builds below the user's documents and the game's
// folder. Joined with the platform's separator, so on Windows they read
// exactly as the game expects them.
#pragma once

#include <string>

namespace logic {

inline constexpr const char* kBackupFolderName = "TorvaneSavCFG";
inline constexpr const char* kStagedDemoName = "TorvaneDemo.ndm";
inline constexpr const char* kDemoScriptName = "demo.cfg";
inline constexpr const char* kGameExecutable = "etqw.exe";

// MesDocs + "\id Software\Enemy Territory - QUAKE Wars\" (trailing separator).
std::string gameUserFolder(const std::string& mesDocs);
// The game user folder + "TorvaneSavCFG" (no trailing separator).
std::string backupFolder(const std::string& mesDocs);
// The demo folder offered on a first run: the game user folder + "base\demos".
std::string defaultDemoFolder(const std::string& mesDocs);
// The game user folder + mod + "\demo.cfg".
std::string stagedScriptPath(const std::string& mesDocs, const std::string& mod);
// The game user folder + mod + "\demos\TorvaneDemo.ndm".
std::string stagedDemoPath(const std::string& mesDocs, const std::string& mod);
// Where a launch keeps the player's own demo.cfg of the mod folder while the
// staged one takes its place: the backup folder + "\" + mod + "\demo.cfg",
// the place the backup pass gives it too.
std::string savedPlayerScriptPath(const std::string& mesDocs, const std::string& mod);

// Whether a mod text names a folder directly below the game user folder: not
// empty, neither "." nor "..", and without a separator of either system.
bool isModName(const std::string& mod);

// A file's place below the game user folder: its path from the folder's
// final separator on ("\base\etqwconfig.cfg"); "" for a path outside it.
// The same place below the backup folder names the file's backup copy.
std::string placeInGameUserFolder(const std::string& path, const std::string& mesDocs);
// The file at a place below the game user folder, and its backup copy.
std::string fileAtPlace(const std::string& mesDocs, const std::string& place);
std::string backupCopyAtPlace(const std::string& mesDocs, const std::string& place);
// Whether a place, as a launch record gives it, can be a .cfg file the backup
// copied: a separator first, a name ending in ".cfg", no empty, "." or ".."
// part, and not inside the backup folder.
bool isCfgPlace(const std::string& place);

} // namespace logic
