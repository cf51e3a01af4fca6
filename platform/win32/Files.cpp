// The file layer on the Win32 file API, through the wide calls.
#include <platform/Platform.h>

#include "WinText.h"
#include "../common/TemporaryFiles.h"

#include <windows.h>

#include <algorithm>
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

    // Written beside the target under a temporary name, then moved over it:
    // the target is either the old file or the new one, never a half-written
    // one.
    const std::wstring temporary = widen(folder + temporaryFileName());
    if (!CopyFileW(widen(source).c_str(), temporary.c_str(), TRUE))
        return false;
    const bool ok = MoveFileExW(temporary.c_str(), widen(target).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        detail::removeTemporaryFile(narrow(temporary));
    return ok;
}

namespace {

// The final path of a link (a symbolic link or a junction) that exists; the
// path itself when it is no link or cannot be followed.
std::string followLinks(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == kNoAttributes || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    const HANDLE file = CreateFileW(widen(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    wchar_t buffer[32768];
    const DWORD size = GetFinalPathNameByHandleW(file, buffer, 32768, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (size == 0 || size >= 32768)
        return path;
    std::wstring final(buffer, size);
    // "\\?\C:\..." and "\\?\UNC\server\..." back to the usual forms.
    if (final.rfind(LR"(\\?\UNC\)", 0) == 0)
        final = LR"(\\)" + final.substr(8);
    else if (final.rfind(LR"(\\?\)", 0) == 0)
        final = final.substr(4);
    return narrow(final);
}

bool writeWhole(HANDLE file, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

// Writes `content` to a new temporary file beside `target`, flushed to disk;
// its path, or "" when that failed and nothing was left.
std::wstring writeTemporaryFile(const std::string& target, const std::string& content)
{
    std::string folder = extractFilePath(target);
    if (folder.empty())
        folder = ".\\";
    const std::wstring temporary = widen(folder + temporaryFileName());
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    bool ok = writeWhole(file, content) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (!ok) {
        detail::removeTemporaryFile(narrow(temporary));
        return {};
    }
    return temporary;
}

} // namespace

ReplaceResult replaceFile(const std::string& path, const std::string& content)
{
    const std::string target = followLinks(path);
    const DWORD attributes = attributesOf(target);
    const bool exists = attributes != kNoAttributes;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ReplaceResult::Failed;
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY))
        return ReplaceResult::ReadOnly;

    const std::wstring temporary = writeTemporaryFile(target, content);
    if (temporary.empty())
        return ReplaceResult::Failed;
    // The new file takes the old one's attributes (hidden, system, archive).
    bool ok = !exists
        || SetFileAttributesW(temporary.c_str(), attributes & ~FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    ok = ok && MoveFileExW(temporary.c_str(), widen(target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        detail::removeTemporaryFile(narrow(temporary));
        return ReplaceResult::Failed;
    }
    return ReplaceResult::Replaced;
}

PublishResult publishNewFile(const std::string& path, const std::string& content)
{
    const std::wstring temporary = writeTemporaryFile(path, content);
    if (temporary.empty())
        return PublishResult::Failed;
    // Without MOVEFILE_REPLACE_EXISTING the move is refused when the target
    // exists: the test and the creation are one step.
    if (MoveFileExW(temporary.c_str(), widen(path).c_str(), MOVEFILE_WRITE_THROUGH))
        return PublishResult::Published;
    const DWORD error = GetLastError();
    detail::removeTemporaryFile(narrow(temporary));
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? PublishResult::Exists
                                                                       : PublishResult::Failed;
}

bool detail::removeTemporaryFile(const std::string& path)
{
    const std::wstring wide = widen(path);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(wide.c_str()) != 0;
}

bool deleteFile(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == kNoAttributes || (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    return DeleteFileW(widen(path).c_str()) != 0;
}

bool entryExists(const std::string& path)
{
    return attributesOf(path) != kNoAttributes;
}

namespace {

// A FILETIME counts 100-nanosecond ticks since 1601-01-01.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

std::int64_t ticksOf(const FILETIME& time)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

} // namespace

std::int64_t lastWriteSeconds(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data))
        return -1;
    return ticksOf(data.ftLastWriteTime) / kTicksPerSecond - kSecondsFrom1601To1970;
}

std::optional<FileStamp> fileStamp(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return FileStamp{(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                     (ticksOf(data.ftLastWriteTime) - kSecondsFrom1601To1970 * kTicksPerSecond) * 100};
}

bool setLastWriteSeconds(const std::string& path, std::int64_t seconds)
{
    const HANDLE file = CreateFileW(widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const auto ticks = static_cast<std::uint64_t>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(ticks);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    const bool set = SetFileTime(file, nullptr, nullptr, &written) != 0;
    CloseHandle(file);
    return set;
}

std::string lastErrorText()
{
    const DWORD code = GetLastError();
    return code == 0 ? std::string() : win32::systemErrorText(code);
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

std::optional<FileIdentity> fileIdentity(const std::string& path)
{
    // Opened without any access right, which a folder needs no more than a
    // file; a link is followed to its target.
    const HANDLE file = CreateFileW(widen(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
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

std::optional<std::uint64_t> freeDiskSpace(const std::string& folder)
{
    // The bytes free for this user, its disk quota counted.
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(widen(folder).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

struct FolderEnumeration::Impl {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false; // `data` holds an entry not yet handed out
    std::string folder;   // with its trailing separator
    std::string mask;
    unsigned excluded = 0;
};

namespace {

// A FILETIME (100 ns steps since 1601) as seconds since 1970.
std::int64_t secondsSince1970(const FILETIME& time)
{
    const std::uint64_t steps = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(steps / 10000000) - 11644473600LL;
}

// Whether an entry is a symbolic link or a junction. Other reparse points
// (files kept in the cloud, deduplicated files) are the entries themselves.
bool isLink(const WIN32_FIND_DATAW& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK
            || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// A link is a file or a folder only when its target can be opened.
EntryKind kindOf(const std::string& path, DWORD attributes)
{
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
    const HANDLE target = CreateFileW(widen(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return EntryKind::Other;
    CloseHandle(target);
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

} // namespace

FolderEnumeration::FolderEnumeration(const std::string& folder, const std::string& mask,
                                     unsigned attributes)
    : impl_(std::make_unique<Impl>())
{
    impl_->mask = mask;
    impl_->excluded = excludedAttributes(attributes);
    // FindFirstFile would also match the mask against 8.3 short names and
    // hand back folders that match it: list everything and filter the long
    // names and the attributes here.
    impl_->folder = folder;
    if (!impl_->folder.empty() && !isSeparator(impl_->folder.back()))
        impl_->folder += '\\';
    const std::string pattern = impl_->folder + '*';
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
        const DWORD attributes = impl_->data.dwFileAttributes;
        const unsigned bits = attributes & AnyFile;
        const bool link = isLink(impl_->data);
        // Read before the next entry takes the place of this one.
        const std::uint64_t size =
            (static_cast<std::uint64_t>(impl_->data.nFileSizeHigh) << 32) | impl_->data.nFileSizeLow;
        const std::int64_t modified = secondsSince1970(impl_->data.ftLastWriteTime);
        impl_->pending = FindNextFileW(impl_->find, &impl_->data) != 0;
        if (bits & impl_->excluded || !matchesMask(name, impl_->mask))
            continue;
        entry.name = name;
        entry.attributes = bits;
        entry.kind = kindOf(impl_->folder + name, attributes);
        entry.size = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : size;
        entry.modified = modified;
        entry.link = link;
        return true;
    }
    return false;
}

} // namespace platform
