#include "CfgPasses.h"

#include "GamePaths.h"
#include "SetAside.h"

#include <ScruteFichiers.h>
#include <platform/Platform.h>

#include <algorithm>

namespace logic {

namespace {

constexpr const char* kCfgMask = "*.cfg";
constexpr std::size_t kMaxRelativeCharacters = 255;

// The number of characters of UTF-8 text.
std::size_t characterCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A FIFO, socket, device or dangling link named like a .cfg file is no
// player's file: it is neither opened nor counted, and fails nothing.
void SkipOtherEntry(const std::string& path, UserInterface& ui)
{
    ui.log(path + " n'est pas un fichier ordinaire : ignoré");
}

walker::WalkHooks hooksWith(walker::Hook onFileFound, walker::Hook onOtherFound, UserInterface& ui)
{
    walker::WalkHooks hooks;
    hooks.OnFileFound = std::move(onFileFound);
    hooks.OnDirFound = walker::NoAction;
    hooks.OnOtherFound = std::move(onOtherFound);
    hooks.OnFolderRevisited = [&ui](const std::string& path) {
        ui.log(path + " mène à un dossier déjà parcouru : ignoré");
    };
    hooks.processMessages = [&ui] { ui.processMessages(); };
    return hooks;
}

// The path from the game user folder's final separator on.
std::string relativeToGameUserFolder(const std::string& path, const std::string& mesDocs)
{
    const std::size_t relativeStart = gameUserFolder(mesDocs).size() - 1;
    return relativeStart < path.size() ? path.substr(relativeStart) : std::string();
}

// Why a copy onto `target` failed, given the system's text for its error.
std::string copyFailureReason(const std::string& source, const std::string& target,
                              const std::string& systemText)
{
    if (!platform::fileExists(source))
        return "sa copie est introuvable";
    if (platform::directoryExists(target))
        return "un dossier porte son nom";
    if (platform::isReadOnly(target))
        return "le fichier est en lecture seule";
    if (!platform::directoryExists(platform::extractFilePath(target)))
        return "son dossier n'existe pas";
    return systemText.empty() ? "la copie a échoué" : systemText;
}

// Whether the backup walk met this path inside the backup folder, where the
// copies go: a name holding "TorvaneSavCFG", or the game user folder's
// sub-folder of that name in any letter case (the file system finds it so,
// and the copies then go there).
bool inBackupFolder(const std::string& path, const std::string& mesDocs)
{
    if (path.find(kBackupFolderName) != std::string::npos)
        return true;
    const std::string relative = relativeToGameUserFolder(path, mesDocs);
    const std::size_t end = relative.find(platform::kSep, 1);
    return end != std::string::npos
        && platform::matchesMask(relative.substr(1, end - 1), kBackupFolderName);
}

void BackupCfgFile(const std::string& path, const std::string& mesDocs, PassResult& result,
                   UserInterface& ui)
{
    // The backup folder lies inside the walked tree: its own files stay out.
    if (inBackupFolder(path, mesDocs))
        return;
    result.files.push_back(path);
    ++result.fileCount;

    const std::string relative = relativeToGameUserFolder(path, mesDocs);
    const std::string target = backupFolder(mesDocs) + relative;
    // A copy under a shortened name would never be found by the restore:
    // such a file fails instead.
    if (characterCount(relative) > kMaxRelativeCharacters) {
        ui.log("Sauvegarde de : " + target + " ratée");
        result.ok = false;
        result.failed.push_back({relative, "son chemin est trop long"});
        return;
    }

    platform::forceDirectories(platform::extractFilePath(target));
    if (platform::isReadOnly(path)) {
        const std::string line = path + " est ReadOnly";
        ui.showMessage(line);
        ui.log(line);
        result.ok = false;
        result.failed.push_back({relative, "le fichier est en lecture seule"});
        return;
    }
    if (platform::copyFile(path, target)) {
        ui.log("Sauvegarde de : " + target + " réussie");
        result.copied.push_back(relative);
    } else {
        const std::string systemText = platform::lastErrorText();
        ui.log("Sauvegarde de : " + target + " ratée");
        result.ok = false;
        result.failed.push_back({relative, copyFailureReason(path, target, systemText)});
    }
}

// Copies the backup copy at `path` to `target`, the file at `place`.
void RestoreCfgFile(const std::string& path, const std::string& target, const std::string& place,
                    PassResult& result, UserInterface& ui)
{
    result.files.push_back(path);
    ++result.fileCount;

    const bool copied = platform::copyFile(path, target);
    const std::string systemText = copied ? std::string() : platform::lastErrorText();
    ui.log("Tentative de restauration de " + path);
    if (copied) {
        ui.log("Restauration de : " + target + " réussie");
        result.copied.push_back(place);
    } else {
        ui.log("Restauration de : " + target + " ratée");
        result.ok = false;
        result.failed.push_back({place, copyFailureReason(path, target, systemText)});
    }
}

} // namespace

PassResult backupPass(const std::string& mesDocs, bool recursive, UserInterface& ui)
{
    PassResult result;
    const auto hooks = hooksWith(
        [&](const std::string& path) { BackupCfgFile(path, mesDocs, result, ui); },
        [&](const std::string& path) {
            if (!inBackupFolder(path, mesDocs))
                SkipOtherEntry(path, ui);
        },
        ui);
    // Its failure does not matter: each copy forces the folders it needs.
    platform::createDirectory(backupFolder(mesDocs));
    walker::ScanTree(gameUserFolder(mesDocs), kCfgMask, platform::AnyFile, recursive, hooks);
    ui.log("Sauvegarde de " + std::to_string(result.fileCount) + " fichiers");
    return result;
}

PassResult restorePass(const std::string& mesDocs, bool recursive, UserInterface& ui)
{
    PassResult result;
    const std::string folder = backupFolder(mesDocs);
    const auto placeOf = [&folder](const std::string& path) { return path.substr(folder.size()); };
    const auto hooks = hooksWith(
        [&](const std::string& path) {
            const std::string place = placeOf(path);
            if (!isInSetAsideFolder(place))
                RestoreCfgFile(path, fileAtPlace(mesDocs, place), place, result, ui);
        },
        [&](const std::string& path) {
            if (!isInSetAsideFolder(placeOf(path)))
                SkipOtherEntry(path, ui);
        },
        ui);
    walker::ScanTree(folder + platform::kSep, kCfgMask, platform::AnyFile, recursive, hooks);
    ui.log("Restauration de " + std::to_string(result.fileCount) + " fichiers");
    return result;
}

PassResult restoreFiles(const std::string& mesDocs, const std::vector<std::string>& places,
                        UserInterface& ui)
{
    PassResult result;
    for (const std::string& place : places) {
        RestoreCfgFile(backupCopyAtPlace(mesDocs, place), fileAtPlace(mesDocs, place), place, result, ui);
        ui.processMessages();
    }
    ui.log("Restauration de " + std::to_string(result.fileCount) + " fichiers");
    return result;
}

std::vector<std::string> cfgPlaces(const std::string& mesDocs, bool recursive, UserInterface& ui)
{
    std::vector<std::string> places;
    const auto hooks = hooksWith(
        [&](const std::string& path) {
            if (!inBackupFolder(path, mesDocs))
                places.push_back(relativeToGameUserFolder(path, mesDocs));
        },
        walker::NoAction, ui);
    walker::ScanTree(gameUserFolder(mesDocs), kCfgMask, platform::AnyFile, recursive, hooks);
    return places;
}

std::string backupSucceededMessage(const std::string& mesDocs)
{
    return "Tous les fichiers CFG ont été sauvegardés dans " + backupFolder(mesDocs);
}

} // namespace logic
