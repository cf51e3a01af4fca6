#include "GamePaths.h"

#include <platform/Platform.h>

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
