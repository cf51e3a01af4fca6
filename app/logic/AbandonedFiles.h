// The temporary files that a launcher killed while it wrote one of the
// user's files left behind (see platform::temporaryFileName()).
#pragma once

#include "UserInterface.h"

#include <string>

namespace logic {

// Removes the temporary files whose writer has ended from the folders the
// launcher writes into, and only from those: the INI file's folder (where the
// launch record lies too), the registry stand-in's folder, and the folders of
// the game user folder below `mesDocs` that launcherWritesInto() names. Logs
// one line per file removed. Called once by the startup sequence.
void removeAbandonedTemporaryFiles(const std::string& iniPath, const std::string& mesDocs,
                                   UserInterface& ui);

// Whether the launcher writes into `folder` (with its trailing separator),
// a folder of the game user folder's own tree below `mesDocs`:
// - the game user folder itself (the restore of a .cfg file kept there);
// - every folder of the backup folder's tree (the backup's copies, the
//   player's demo.cfg kept there during a launch);
// - each mod folder, that is each sub-folder of the game user folder, and
//   its "demos" folder (the staged demo.cfg and demo);
// - each folder whose counterpart in the backup folder exists (the restore
//   copies back there).
// Names are compared without regard to letter case, as the file system
// finds them. Nothing else of the game user folder is the launcher's: a
// player's file named like a temporary one elsewhere stays.
bool launcherWritesInto(const std::string& folder, const std::string& mesDocs);

} // namespace logic
