// The recursive file walker: hands every file of a folder tree that matches a
// wildcard mask, and every sub-folder met, to the hooks of the walk. It
// yields to the event loop while it walks, and it always ends: each real
// folder is walked once, however many links or paths lead to it.
#pragma once

#include <functional>
#include <string>

namespace walker {

using Hook = std::function<void(const std::string& path)>;

// The hook that does nothing.
void NoAction(const std::string& path);

// Given to each walk, so that a walk started while another one yields cannot
// change the hooks of the first.
struct WalkHooks {
    Hook OnFileFound = NoAction;  // the full path of each matching file
    Hook OnDirFound = NoAction;   // the full path of each sub-folder
    // The full path of each matching entry that is neither a file nor a
    // folder (a FIFO, socket or device, a link whose target is missing):
    // such an entry is never handed to OnFileFound.
    Hook OnOtherFound = NoAction;
    // The full path of each sub-folder (a link, a second mount) that leads to
    // a folder this walk has met already: it is neither handed to OnDirFound
    // nor walked again.
    Hook OnFolderRevisited = NoAction;
    std::function<void()> processMessages = [] {};  // yields once
};

// What a recursive walk does with a sub-folder that is a link (a symbolic
// link, or a junction on Windows).
enum class FolderLinks {
    // Walked after every real folder of the tree, so that a folder inside the
    // tree is always met under its own path, and a link to it is revisited.
    Follow,
    // Left out, as if absent: the walk stays in the start folder's own tree.
    Skip,
};

// Hands the files of `folder` that match `mask` and the attribute bits (see
// platform::FolderEnumeration) to OnFileFound, and the other entries that are
// no folder to OnOtherFound, in the file system's order. One trailing
// separator of `folder` is removed; each path is the folder, one separator
// and the entry's long name. A folder that cannot be listed gives nothing,
// without an error.
void ScanFiles(const std::string& folder, const std::string& mask, unsigned attributes,
               const WalkHooks& hooks);

// ScanFiles on `folder`, then each sub-folder (hidden and system ones too,
// whatever their names) to OnDirFound and, when `recursive`, walked the same
// way: depth first, a folder's files before its sub-folders, the real
// sub-folders in the file system's order and the links, when followed, once
// the real tree is done. A sub-folder leading to a folder already met, to the
// start folder or to a folder that holds it goes to OnFolderRevisited
// instead; one whose identity the system cannot give goes to OnDirFound and
// is not entered.
void ScanTree(const std::string& folder, const std::string& mask, unsigned attributes,
              bool recursive, const WalkHooks& hooks,
              FolderLinks links = FolderLinks::Follow);

} // namespace walker
