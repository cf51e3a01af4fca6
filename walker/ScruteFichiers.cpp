#include "ScruteFichiers.h"

#include <platform/Platform.h>

namespace walker {

namespace {

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == platform::kSep;
#endif
}

std::string withoutTrailingSeparator(const std::string& folder)
{
    if (!folder.empty() && isSeparator(folder.back()))
        return folder.substr(0, folder.size() - 1);
    return folder;
}

// Sub-folders are listed whatever their names and special bits, volume
// labels aside.
constexpr unsigned kSubFolderAttributes = platform::Hidden | platform::SysFile | platform::Directory;

} // namespace

void NoAction(const std::string&) {}

void ScanFiles(const std::string& folder, const std::string& mask, unsigned attributes,
               const WalkHooks& hooks)
{
    const std::string prefix = withoutTrailingSeparator(folder) + platform::kSep;
    platform::FolderEnumeration entries(prefix, mask, attributes);
    platform::DirEntry entry;
    while (entries.next(entry)) {
        hooks.processMessages();
        switch (entry.kind) {
        case platform::EntryKind::Folder:
            break;
        case platform::EntryKind::File:
            hooks.OnFileFound(prefix + entry.name);
            break;
        case platform::EntryKind::Other:
            hooks.OnOtherFound(prefix + entry.name);
            break;
        }
    }
}

void ScanTree(const std::string& folder, const std::string& mask, unsigned attributes,
              bool recursive, const WalkHooks& hooks)
{
    const std::string start = withoutTrailingSeparator(folder);
    ScanFiles(start, mask, attributes, hooks);

    const std::string prefix = start + platform::kSep;
    platform::FolderEnumeration entries(prefix, "*.*", kSubFolderAttributes);
    platform::DirEntry entry;
    while (entries.next(entry)) {
        if (entry.name == "." || entry.name == "..")
            continue;
        if (entry.kind != platform::EntryKind::Folder)
            continue;
        const std::string path = prefix + entry.name;
        hooks.OnDirFound(path);
        if (recursive)
            ScanTree(path, mask, attributes, recursive, hooks);
        hooks.processMessages();
    }
}

} // namespace walker
