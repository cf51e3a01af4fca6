/*
 * Builds paths by joining text, with gameUserFolder as the common base. A place is the part of a
 * path below that folder with its leading separator kept, so it can be appended to the game user
 * folder or to the backup folder alike. isModName and isCfgPlace judge such text before it becomes
 * part of a path.
 */
#include "GamePaths.h"

#include <platform/Platform.h>

#include <vector>

namespace logic {

namespace {
const std::string sep(1, platform::kSep);
}

std::string gameUserFolder(const std::string& mesDocs)
{
    return mesDocs + sep + "id Software" + sep + "Enemy Territory - QUAKE Wars" + sep;
}

std::string backupFolder(const std::string& mesDocs)
{
    return gameUserFolder(mesDocs) + kBackupFolderName;
}

std::string defaultDemoFolder(const std::string& mesDocs)
{
    return gameUserFolder(mesDocs) + "base" + sep + "demos";
}

std::string stagedScriptPath(const std::string& mesDocs, const std::string& mod)
{
    return gameUserFolder(mesDocs) + mod + sep + kDemoScriptName;
}

std::string stagedDemoPath(const std::string& mesDocs, const std::string& mod)
{
    return gameUserFolder(mesDocs) + mod + sep + "demos" + sep + kStagedDemoName;
}

std::string savedPlayerScriptPath(const std::string& mesDocs, const std::string& mod)
{
    return backupFolder(mesDocs) + sep + mod + sep + kDemoScriptName;
}

} // namespace logic

namespace logic {

bool isModName(const std::string& mod)
{
    return !mod.empty() && mod != "." && mod != ".." && mod.find_first_of("/\\") == std::string::npos;
}

std::string placeInGameUserFolder(const std::string& path, const std::string& mesDocs)
{
    const std::string folder = gameUserFolder(mesDocs);
    // The comparison is exact, case included, and the folder itself has no place because something
    // must follow it.
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return {};
    return path.substr(folder.size() - 1);
}

std::string fileAtPlace(const std::string& mesDocs, const std::string& place)
{
    const std::string folder = gameUserFolder(mesDocs);
    // The folder's final separator is dropped because the place brings its own.
    return folder.substr(0, folder.size() - 1) + place;
}

std::string backupCopyAtPlace(const std::string& mesDocs, const std::string& place)
{
    return backupFolder(mesDocs) + place;
}

bool isCfgPlace(const std::string& place)
{
    if (place.size() < 2 || place[0] != platform::kSep || !platform::matchesMask(place, "*.cfg"))
        return false;
    std::vector<std::string> parts;
    std::size_t start = 1;
    // Splits at both kinds of separator, so "\base/..\x.cfg" gives "base", ".." and "x.cfg", and
    // the ".." is caught below.
    for (;;) {
        const std::size_t end = place.find_first_of("/\\", start);
        parts.push_back(place.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
            return false;
    }
    // Only the first part counts: a folder of this name deeper down is accepted.
    return !platform::matchesMask(parts.front(), kBackupFolderName);
}

} // namespace logic
