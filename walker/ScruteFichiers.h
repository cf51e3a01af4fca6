// The recursive file walker: hands every file of a folder tree that matches a
// wildcard mask, and every sub-folder met, to the hooks of the walk. It
// yields to the event loop while it walks.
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
    std::function<void()> processMessages = [] {};  // yields once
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
// way: depth first, a folder's files before its sub-folders.
void ScanTree(const std::string& folder, const std::string& mask, unsigned attributes,
              bool recursive, const WalkHooks& hooks);

} // namespace walker
