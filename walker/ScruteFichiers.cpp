#include "ScruteFichiers.h"

#include <platform/Platform.h>

#include <deque>
#include <set>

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

// One ScanTree call: what it was asked, the folders it has met (by identity,
// not by path, so that no link or mount makes it go round) and the links it
// keeps for after the real tree.
class TreeWalk {
public:
    TreeWalk(const std::string& mask, unsigned attributes, bool recursive, FolderLinks links,
             const WalkHooks& hooks)
        : mask_(mask), attributes_(attributes), recursive_(recursive), links_(links), hooks_(hooks)
    {
    }

    void run(const std::string& start)
    {
        // With its separator, a drive ("C:") names its root folder.
        if (const auto identity = platform::fileIdentity(start + platform::kSep))
            met_.insert(*identity);
        // The folders that hold the start count as met: a link to one of them
        // leads back into the walk and, walked, would take in all around it.
        std::string folder = start;
        for (std::string parent = platform::extractFilePath(folder);
             !parent.empty() && parent.size() < folder.size();
             parent = platform::extractFilePath(folder)) {
            if (const auto identity = platform::fileIdentity(parent))
                met_.insert(*identity);
            folder = withoutTrailingSeparator(parent);
        }
        walkFolder(start);
        while (!linkedFolders_.empty()) {
            const std::string link = linkedFolders_.front();
            linkedFolders_.pop_front();
            enter(link);
        }
    }

private:
    void walkFolder(const std::string& folder)
    {
        ScanFiles(folder, mask_, attributes_, hooks_);

        const std::string prefix = folder + platform::kSep;
        platform::FolderEnumeration entries(prefix, "*.*", kSubFolderAttributes);
        platform::DirEntry entry;
        while (entries.next(entry)) {
            if (entry.name == "." || entry.name == ".." || entry.kind != platform::EntryKind::Folder)
                continue;
            const std::string path = prefix + entry.name;
            if (!entry.link)
                enter(path);
            else if (links_ == FolderLinks::Follow)
                linkedFolders_.push_back(path);
        }
    }

    void enter(const std::string& path)
    {
        const auto identity = platform::fileIdentity(path);
        if (identity && !met_.insert(*identity).second) {
            hooks_.OnFolderRevisited(path);
        } else {
            hooks_.OnDirFound(path);
            // Without its identity the walk could not tell that it ends.
            if (recursive_ && identity)
                walkFolder(path);
        }
        hooks_.processMessages();
    }

    const std::string& mask_;
    const unsigned attributes_;
    const bool recursive_;
    const FolderLinks links_;
    const WalkHooks& hooks_;
    std::set<platform::FileIdentity> met_;
    std::deque<std::string> linkedFolders_;
};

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
              bool recursive, const WalkHooks& hooks, FolderLinks links)
{
    TreeWalk(mask, attributes, recursive, links, hooks).run(withoutTrailingSeparator(folder));
}

} // namespace walker
