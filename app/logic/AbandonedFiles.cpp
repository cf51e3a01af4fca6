#include "AbandonedFiles.h"

#include "GamePaths.h"

#include <ScruteFichiers.h>
#include <platform/Platform.h>

#include <set>

namespace logic {

void removeAbandonedTemporaryFiles(const std::string& iniPath, const std::string& mesDocs,
                                   UserInterface& ui)
{
    std::set<std::string> folders{platform::extractFilePath(iniPath)};
    if (const std::string registry = platform::registryFilePath(); !registry.empty())
        folders.insert(platform::extractFilePath(registry));
    // The copies into the player's folders (backup, restore, staging) leave
    // theirs anywhere below the game user folder.
    if (!mesDocs.empty()) {
        walker::WalkHooks hooks;
        hooks.OnFileFound = [&](const std::string& path) {
            folders.insert(platform::extractFilePath(path));
        };
        walker::ScanTree(gameUserFolder(mesDocs), platform::kTemporaryFileMask, platform::AnyFile,
                         true, hooks);
    }
    folders.erase(""); // a bare name has no folder of its own to clean
    for (const std::string& folder : folders)
        for (const std::string& removed : platform::removeStaleTemporaryFiles(folder))
            ui.log("Effacement du fichier temporaire abandonné " + removed + " réussi");
}

} // namespace logic
