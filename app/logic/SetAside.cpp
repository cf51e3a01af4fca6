#include "SetAside.h"

#include "GamePaths.h"
#include "LaunchRecord.h"

#include <platform/Platform.h>

namespace logic {

namespace {

// "MisDeCote-2026-12-17_18-30-05", in local time.
std::string setAsideFolderName()
{
    return kSetAsideFolderPrefix + currentLocalTime("%Y-%m-%d_%H-%M-%S");
}

} // namespace

bool isInSetAsideFolder(const std::string& place)
{
    // A folder's name: a file of that name directly in the backup folder is
    // the backup copy of a player's file.
    const std::size_t end = place.find_first_of("/\\", 1);
    return place.size() > 1 && (place[0] == '/' || place[0] == '\\') && end != std::string::npos
        && platform::matchesMask(place.substr(1, end - 1), std::string(kSetAsideFolderPrefix) + "*");
}

SetAsideFolder::SetAsideFolder(std::string mesDocs, UserInterface& ui)
    : mesDocs_(std::move(mesDocs)), ui_(ui)
{
}

// A folder of its own: two set-asides in the same second get "-2", "-3"...
bool SetAsideFolder::make()
{
    platform::forceDirectories(backupFolder(mesDocs_));
    const std::string base = backupFolder(mesDocs_) + platform::kSep + setAsideFolderName();
    for (int n = 1; n < 100; ++n) {
        const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        if (platform::createDirectory(candidate)) {
            path_ = candidate;
            return true;
        }
        if (!platform::entryExists(candidate))
            break;
    }
    return false;
}

bool SetAsideFolder::move(const std::string& file, const std::string& place)
{
    std::string reason;
    if (path_.empty() && !make()) {
        reason = "le dossier de mise de côté n'a pas pu être créé dans " + backupFolder(mesDocs_);
    } else {
        const std::string target = path_ + place;
        platform::forceDirectories(platform::extractFilePath(target));
        if (platform::moveEntry(file, target) == platform::RenameResult::Renamed) {
            ui_.log("Mise de côté de " + file + " dans " + target + " réussie");
            return true;
        }
        reason = platform::lastErrorText();
    }
    ui_.log("Mise de côté de " + file + " ratée" + (reason.empty() ? "" : " (" + reason + ")") +
            " : le fichier reste à sa place");
    return false;
}

} // namespace logic
