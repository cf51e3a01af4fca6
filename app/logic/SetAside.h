// The folders where the launcher puts what it must neither restore nor
// delete: the backup copies of files the player keeps as they are, and the
// .cfg files that appeared during a demo. Each is a folder of its own inside
// the backup folder, named "MisDeCote-" and the date and time; the backup and
// restore passes never read or write in them. A move never deletes: a file
// that cannot be moved stays where it was.
#pragma once

#include "UserInterface.h"

#include <string>

namespace logic {

inline constexpr const char* kSetAsideFolderPrefix = "MisDeCote-";

// Whether a place below the backup folder (see placeInGameUserFolder) lies in
// a set-aside folder.
bool isInSetAsideFolder(const std::string& place);

// One set-aside folder, made at its first move.
class SetAsideFolder {
public:
    SetAsideFolder(std::string mesDocs, UserInterface& ui);

    // Moves `file` to `place` inside the folder, logging the move. False when
    // it failed: the file then stays, and the line says why.
    bool move(const std::string& file, const std::string& place);

    // The folder; "" before the first move.
    const std::string& path() const { return path_; }

private:
    bool make();

    std::string mesDocs_;
    UserInterface& ui_;
    std::string path_;
};

} // namespace logic
