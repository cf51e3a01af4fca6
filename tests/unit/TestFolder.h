// A temporary folder tree for the unit tests, removed with everything in it
// when the object goes, and small helpers to write and look at files. Paths
// are UTF-8 text joined with the platform's separator, as the code under
// test takes them.
#pragma once

#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace testfolder {

using platform::fsPath;
using platform::utf8Of;

// "a/b" with the platform's separator.
inline std::string native(std::string relative)
{
    std::replace(relative.begin(), relative.end(), '/', platform::kSep);
    return relative;
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(fsPath(path), std::ios::binary) << text;
}

inline std::string readText(const std::string& path)
{
    std::ifstream in(fsPath(path), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Whether the file system calls a path hidden. A name beginning with a dot
// is hidden on POSIX and, by default, under Wine; not on Windows.
inline bool isHidden(const std::string& path)
{
    const int attributes = platform::fileAttributes(path);
    return attributes != -1 && (attributes & platform::Hidden) != 0;
}

inline bool exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(fsPath(path), ec);
}

inline void setReadOnly(const std::string& path, bool readOnly)
{
    using std::filesystem::perms;
    std::filesystem::permissions(fsPath(path),
                                 perms::owner_write | perms::group_write | perms::others_write,
                                 readOnly ? std::filesystem::perm_options::remove
                                          : std::filesystem::perm_options::add);
}

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fsPath(folder), ec))
        names.push_back(utf8Of(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path()
            / ("torvane-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        // Read-only files and folders would stop the removal.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder itself, without a trailing separator.
    std::string root() const { return utf8Of(path_); }

    // A path below the folder, given with '/'.
    std::string at(const std::string& relative) const
    {
        return root() + platform::kSep + native(relative);
    }

    // Writes a file below the folder, making its folders.
    std::string file(const std::string& relative, const std::string& text = "x") const
    {
        const std::string path = at(relative);
        std::filesystem::create_directories(fsPath(path).parent_path());
        writeText(path, text);
        return path;
    }

    std::string folder(const std::string& relative) const
    {
        const std::string path = at(relative);
        std::filesystem::create_directories(fsPath(path));
        return path;
    }

    // Makes a link to a folder at `relative`, leading to `target`: a path, or
    // one relative to the link's own folder such as "." or "..". False when
    // the system makes no such link (Wine may not).
    bool folderLink(const std::string& relative, const std::string& target) const
    {
        std::error_code ec;
        std::filesystem::create_directory_symlink(fsPath(target), fsPath(at(relative)), ec);
        return !ec && std::filesystem::is_directory(fsPath(at(relative)), ec);
    }

    struct FolderLink {
        std::string at;      // below `below`
        std::string target;  // a path, or relative to the link's own folder
    };

    // Makes every link below the folder `below` (relative, "" for this
    // one); false as soon as one cannot be made.
    bool folderLinks(const std::string& below, const std::vector<FolderLink>& links) const
    {
        for (const FolderLink& link : links)
            if (!folderLink(below + link.at, link.target))
                return false;
        return true;
    }

private:
    std::filesystem::path path_;
};

} // namespace testfolder
