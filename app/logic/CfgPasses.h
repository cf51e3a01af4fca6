// The backup of the player's .cfg files into the backup folder below the
// game user folder, and their restore. Each pass walks with its own hooks
// and counters, so a pass started while another one yields leaves the first
// one's results alone.
#pragma once

#include "UserInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace logic {

// A file a pass could not copy, by its place below the game user folder
// (see placeInGameUserFolder), and why.
struct FailedFile {
    std::string place;
    std::string reason;

    bool operator==(const FailedFile&) const = default;
};

struct PassResult {
    std::vector<std::string> files;  // what Memo1 shows: one line per file handled
    std::uint16_t fileCount = 0;     // FileCount (shown in Label24)
    std::uint16_t dirCount = 0;      // DirCount (shown in Label25; always 0)
    bool ok = true;                  // false when a file failed: the caller clears OkFlag
    std::vector<std::string> copied; // the places of the files copied
    std::vector<FailedFile> failed;  // the files that failed
};

// Copies every .cfg file of the game user folder (and, when `recursive`, of
// its sub-folders) into the backup folder, keeping its place below it.
PassResult backupPass(const std::string& mesDocs, bool recursive, UserInterface& ui);

// Copies every .cfg file of the backup folder back to its place, but those of
// the set-aside folders.
PassResult restorePass(const std::string& mesDocs, bool recursive, UserInterface& ui);

// Copies the backup copies of the files at `places` back, and only those: the
// restore after a launch, of the files that launch backed up.
PassResult restoreFiles(const std::string& mesDocs, const std::vector<std::string>& places,
                        UserInterface& ui);

// The places of the .cfg files the backup pass would copy now.
std::vector<std::string> cfgPlaces(const std::string& mesDocs, bool recursive, UserInterface& ui);

// The message shown when a manual backup succeeded.
std::string backupSucceededMessage(const std::string& mesDocs);
inline constexpr const char* kBackupFailedMessage = "La sauvegarde a échoué";

} // namespace logic
