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

} // namespace logic
