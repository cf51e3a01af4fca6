#include "AbandonedFiles.h"

#include "GamePaths.h"

#include <ScruteFichiers.h>
#include <platform/Platform.h>

#include <set>
#include <vector>

namespace logic {

namespace {

// The names of a relative path "a\b\c\" (or "a/b/c/"), in order.
std::vector<std::string> namesOf(const std::string& relative)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find(platform::kSep, start);
        if (end == std::string::npos)
            end = relative.size();
        if (end > start)
            names.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Letter case ignored: a mask without wildcards is the name itself.
bool sameName(const std::string& name, const std::string& expected)
{
    return platform::matchesMask(name, expected);
}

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
// player's file named like a temporary one elsewhere stays. In a folder that
// qualifies, only plain files of the exact shape of the launcher's names
// whose writer has ended go (platform::removeStaleTemporaryFiles).
bool launcherWritesInto(const std::string& folder, const std::string& mesDocs)
{
    const std::string gameUser = gameUserFolder(mesDocs);
    if (folder.compare(0, gameUser.size(), gameUser) != 0)
        return false;
    const std::string relative = folder.substr(gameUser.size());
    const std::vector<std::string> names = namesOf(relative);
    if (names.empty() || sameName(names[0], kBackupFolderName) || names.size() == 1)
        return true;
    if (names.size() == 2 && sameName(names[1], "demos"))
        return true;
    return platform::directoryExists(backupFolder(mesDocs) + platform::kSep + relative);
}

} // namespace

void removeAbandonedTemporaryFiles(const std::string& iniPath, const std::string& mesDocs,
                                   UserInterface& ui)
{
    std::set<std::string> folders{platform::extractFilePath(iniPath)};
    if (const std::string registry = platform::registryFilePath(); !registry.empty())
        folders.insert(platform::extractFilePath(registry));
    // The game user folder's own tree, without following a link: a folder
    // reached through one is either out of the game user folder (never
    // cleaned) or met under its own path in the tree.
    if (!mesDocs.empty()) {
        walker::WalkHooks hooks;
        hooks.OnFileFound = [&](const std::string& path) {
            const std::string folder = platform::extractFilePath(path);
            if (launcherWritesInto(folder, mesDocs))
                folders.insert(folder);
        };
        walker::ScanTree(gameUserFolder(mesDocs), platform::kTemporaryFileMask, platform::AnyFile,
                         true, hooks, walker::FolderLinks::Skip);
    }
    folders.erase(""); // a bare name has no folder of its own to clean
    for (const std::string& folder : folders)
        for (const std::string& removed : platform::removeStaleTemporaryFiles(folder))
            ui.log("Effacement du fichier temporaire abandonné " + removed + " réussi");
}

} // namespace logic
