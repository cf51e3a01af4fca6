// The temporary files that a launcher killed while it wrote one of the
// user's files left behind (see platform::temporaryFileName()).
#pragma once

#include "UserInterface.h"

#include <string>

namespace logic {

// Removes the temporary files whose writer has ended from the folders the
// launcher writes into, and only from those: the INI file's folder (where the
// launch record lies too), the registry stand-in's folder, and the folders of
// the game user folder below `mesDocs` that the launcher's copies and staging
// write into, never reached through a link (the rule is in the source). Logs
// one line per file removed. Called once by the startup sequence.
void removeAbandonedTemporaryFiles(const std::string& iniPath, const std::string& mesDocs,
                                   UserInterface& ui);

} // namespace logic
