#include "CfgPasses.h"

#include "GamePaths.h"

#include <ScruteFichiers.h>
#include <platform/Platform.h>

namespace logic {

namespace {

constexpr const char* kCfgMask = "*.cfg";
constexpr std::size_t kMaxRelativeCharacters = 255;

// The first `count` characters of UTF-8 text, never cutting a sequence.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size(); ++end) {
        const bool startsCharacter = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == count)
            break;
    }
    return text.substr(0, end);
}

walker::WalkHooks hooksWith(walker::Hook onFileFound, UserInterface& ui)
{
    walker::WalkHooks hooks;
    hooks.OnFileFound = std::move(onFileFound);
    hooks.OnDirFound = walker::NoAction;
    hooks.processMessages = [&ui] { ui.processMessages(); };
    return hooks;
}

void BackupCfgFile(const std::string& path, const std::string& mesDocs, PassResult& result,
                   UserInterface& ui)
{
    // The backup folder lies inside the walked tree: its own files stay out.
    if (path.find(kBackupFolderName) != std::string::npos)
        return;
    result.files.push_back(path);
    ++result.fileCount;

    // The path from the game user folder's final separator on.
    const std::size_t relativeStart = gameUserFolder(mesDocs).size() - 1;
    const std::string relative = relativeStart < path.size()
        ? firstCharacters(path.substr(relativeStart), kMaxRelativeCharacters)
        : std::string();
    const std::string target = backupFolder(mesDocs) + relative;

    platform::forceDirectories(platform::extractFilePath(target));
    if (platform::isReadOnly(path)) {
        const std::string line = path + " est ReadOnly";
        ui.showMessage(line);
        ui.log(line);
        result.ok = false;
        return;
    }
    if (platform::copyFile(path, target)) {
        ui.log("Sauvegarde de : " + target + " réussie");
    } else {
        ui.log("Sauvegarde de : " + target + " ratée");
        result.ok = false;
    }
}

void RestoreCfgFile(const std::string& path, PassResult& result, UserInterface& ui)
{
    result.files.push_back(path);
    ++result.fileCount;

    const std::string marker = platform::kSep + std::string(kBackupFolderName);
    std::string target = path;
    if (const auto at = target.find(marker); at != std::string::npos)
        target.erase(at, marker.size());

    const bool copied = platform::copyFile(path, target);
    ui.log("Tentative de restauration de " + path);
    if (copied) {
        ui.log("Restauration de : " + target + " réussie");
    } else {
        ui.log("Restauration de : " + target + " ratée");
        result.ok = false;
    }
}

} // namespace

PassResult backupPass(const std::string& mesDocs, bool recursive, UserInterface& ui)
{
    PassResult result;
    const auto hooks = hooksWith(
        [&](const std::string& path) { BackupCfgFile(path, mesDocs, result, ui); }, ui);
    // Its failure does not matter: each copy forces the folders it needs.
    platform::createDirectory(backupFolder(mesDocs));
    walker::ScanTree(gameUserFolder(mesDocs), kCfgMask, platform::AnyFile, recursive, hooks);
    ui.log("Sauvegarde de " + std::to_string(result.fileCount) + " fichiers");
    return result;
}

PassResult restorePass(const std::string& mesDocs, bool recursive, UserInterface& ui)
{
    PassResult result;
    const auto hooks = hooksWith(
        [&](const std::string& path) { RestoreCfgFile(path, result, ui); }, ui);
    walker::ScanTree(backupFolder(mesDocs) + platform::kSep, kCfgMask, platform::AnyFile,
                     recursive, hooks);
    ui.log("Restauration de " + std::to_string(result.fileCount) + " fichiers");
    return result;
}

std::string backupSucceededMessage(const std::string& mesDocs)
{
    return "Tous les fichiers CFG ont été sauvegardés dans " + backupFolder(mesDocs);
}

} // namespace logic
