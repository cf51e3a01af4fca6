// Entries that are no regular file, made by the test itself in its own
// folder: the system's devices (/dev/null, NUL) may have been replaced by a
// plain file on the machine that runs the tests.
#pragma once

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace testfolder {

// A FIFO at `relative` below the folder (POSIX only: Windows has none).
#ifndef _WIN32
inline std::string fifo(const TempFolder& folder, const std::string& relative)
{
    const std::string path = folder.at(relative);
    std::filesystem::create_directories(fsPath(path).parent_path());
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}
#endif

// A folder, and on POSIX a FIFO, below `folder`, each with a name that ends
// in `extension` (".ndm": a demo's name that names no demo).
inline std::vector<std::string> noRegularFiles(const TempFolder& folder, const std::string& extension)
{
    std::vector<std::string> entries{folder.folder("folder" + extension)};
#ifndef _WIN32
    entries.push_back(fifo(folder, "fifo" + extension));
#endif
    return entries;
}

} // namespace testfolder
