// The file layer on the Win32 file API, through the wide calls.
#include <platform/Platform.h>

#include "WinText.h"

#include <windows.h>

#include <cwchar>

namespace platform {

namespace {

using win32::narrow;
using win32::widen;

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

DWORD attributesOf(const std::string& path)
{
    return GetFileAttributesW(widen(path).c_str());
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// "C:" or "C:\": a drive root, which exists without being creatable.
bool isDriveRoot(const std::string& path)
{
    return (path.size() == 2 || (path.size() == 3 && isSeparator(path[2]))) && path[1] == ':';
}

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && isSeparator(path.back()) && !isDriveRoot(path))
        path.pop_back();
    return path;
}

} // namespace

bool fileExists(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != kNoAttributes && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool directoryExists(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool copyFile(const std::string& source, const std::string& target)
{
    if (!fileExists(source))
        return false;
    const DWORD targetAttributes = attributesOf(target);
    // Windows refuses to overwrite a read-only file even for an administrator;
    // some file systems (Wine's as root) do not, so refuse here.
    if (targetAttributes != kNoAttributes
        && (targetAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;

    std::string folder = extractFilePath(target);
    if (folder.empty())
        folder = ".\\";
    if (!directoryExists(folder))
        return false;

    // Written beside the target under a ".tmp" name, then moved over it: the
    // target is either the old file or the new one, never a half-written one.
    const std::wstring wideSource = widen(source);
    std::wstring temporary;
    bool ok = false;
    for (unsigned attempt = 0; attempt < 64 && !ok; ++attempt) {
        wchar_t name[32];
        const unsigned tag = (GetCurrentProcessId() + GetTickCount() + attempt) & 0xffff;
        swprintf(name, 32, L"~tdl%04x.tmp", tag);
        temporary = widen(folder) + name;
        if (CopyFileW(wideSource.c_str(), temporary.c_str(), TRUE))
            ok = true;
        else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    if (!ok)
        return false;
    ok = MoveFileExW(temporary.c_str(), widen(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        // The copy of a read-only source is read-only too.
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temporary.c_str());
    }
    return ok;
}

bool deleteFile(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == kNoAttributes || (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    return DeleteFileW(widen(path).c_str()) != 0;
}

bool createDirectory(const std::string& path)
{
    return !path.empty() && CreateDirectoryW(widen(path).c_str(), nullptr) != 0;
}

bool forceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    const std::string folder = withoutTrailingSeparators(path);
    if (directoryExists(folder))
        return true;
    if (isDriveRoot(folder))
        return false;
    const std::string parent = withoutTrailingSeparators(extractFilePath(folder));
    if (!parent.empty() && parent != folder && !forceDirectories(parent))
        return false;
    return CreateDirectoryW(widen(folder).c_str(), nullptr) != 0 || directoryExists(folder);
}

int fileAttributes(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == kNoAttributes)
        return -1;
    return static_cast<int>(attributes & AnyFile);
}

bool isReadOnly(const std::string& path)
{
    const int attributes = fileAttributes(path);
    return attributes != -1 && (attributes & ReadOnly) != 0;
}

struct FolderEnumeration::Impl {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false; // `data` holds an entry not yet handed out
    std::string mask;
    unsigned excluded = 0;
};

FolderEnumeration::FolderEnumeration(const std::string& folder, const std::string& mask,
                                     unsigned attributes)
    : impl_(std::make_unique<Impl>())
{
    impl_->mask = mask;
    impl_->excluded = excludedAttributes(attributes);
    // FindFirstFile would also match the mask against 8.3 short names and
    // hand back folders that match it: list everything and filter the long
    // names and the attributes here.
    std::string pattern = folder;
    if (!pattern.empty() && !isSeparator(pattern.back()))
        pattern += '\\';
    pattern += '*';
    impl_->find = FindFirstFileExW(widen(pattern).c_str(), FindExInfoBasic, &impl_->data,
                                   FindExSearchNameMatch, nullptr, 0);
    impl_->pending = impl_->find != INVALID_HANDLE_VALUE;
}

FolderEnumeration::~FolderEnumeration()
{
    if (impl_->find != INVALID_HANDLE_VALUE)
        FindClose(impl_->find);
}

bool FolderEnumeration::next(DirEntry& entry)
{
    while (impl_->pending) {
        const std::string name = narrow(impl_->data.cFileName);
        const unsigned bits = impl_->data.dwFileAttributes & AnyFile;
        impl_->pending = FindNextFileW(impl_->find, &impl_->data) != 0;
        if (bits & impl_->excluded || !matchesMask(name, impl_->mask))
            continue;
        entry.name = name;
        entry.attributes = bits;
        return true;
    }
    return false;
}

} // namespace platform
