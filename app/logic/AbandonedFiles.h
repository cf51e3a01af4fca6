// The temporary files that a launcher killed while it wrote one of the
// user's files left behind (see platform::temporaryFileName()).
#pragma once

#include "UserInterface.h"

#include <string>

namespace logic {

// Removes the temporary files whose writer has ended from every folder the
// launcher writes into: the INI file's folder (where the launch record lies
// too), the registry stand-in's folder, and the game user folder below
// `mesDocs` with all its sub-folders, the backup folder included. Logs one
// line per file removed. Called once by the startup sequence.
void removeAbandonedTemporaryFiles(const std::string& iniPath, const std::string& mesDocs,
                                   UserInterface& ui);

} // namespace logic
