// The file layer's POSIX stand-in. It gives the Windows results: names are
// found without regard to letter case, a name beginning with a dot is hidden,
// a file without its owner's write bit is read-only, and that bit refuses an
// overwrite or a delete even to root.
#include <platform/Platform.h>

#include "PosixPaths.h"
#include "../common/TemporaryFiles.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace posix {

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y && !(x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y)))
            return false;
    }
    return true;
}

bool entryExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The spelling on disk of `name` inside `folder`; "" when none matches.
std::string spellingInFolder(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        // Several spellings of one name can coexist here: take the first in
        // byte order, so the choice does not depend on the listing order.
        if (sameIgnoringCase(candidate, name) && (found.empty() || candidate < found))
            found = candidate;
    }
    ::closedir(dir);
    return found;
}

} // namespace

std::string resolveCase(const std::string& path)
{
    std::string resolved;
    std::size_t pos = 0;
    if (!path.empty() && path[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    bool resolving = true;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(pos, end - pos);
        const std::string parent = resolved;
        std::string spelt = part;
        if (resolving && !part.empty() && part != "." && part != "..") {
            if (!entryExists(parent + part)) {
                spelt = spellingInFolder(parent, part);
                if (spelt.empty()) {
                    spelt = part;
                    resolving = false;
                }
            }
        }
        resolved += spelt;
        if (end < path.size())
            resolved += '/';
        pos = end + 1;
    }
    return resolved;
}

} // namespace posix

namespace {

using posix::resolveCase;

bool statPath(const std::string& resolved, struct stat& st)
{
    return ::stat(resolved.c_str(), &st) == 0;
}

bool ownerCannotWrite(const struct stat& st)
{
    return (st.st_mode & S_IWUSR) == 0;
}

std::string lastName(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

EntryKind kindOf(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

unsigned attributesOf(const std::string& name, const struct stat& st)
{
    unsigned bits = 0;
    if (S_ISDIR(st.st_mode))
        bits |= Directory;
    else
        bits |= Archive;
    if (name.size() > 1 && name[0] == '.' && name != "..")
        bits |= Hidden;
    if (ownerCannotWrite(st))
        bits |= ReadOnly;
    return bits;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool copyContents(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

} // namespace

bool fileExists(const std::string& path)
{
    struct stat st;
    return statPath(resolveCase(path), st) && !S_ISDIR(st.st_mode);
}

bool directoryExists(const std::string& path)
{
    struct stat st;
    return statPath(resolveCase(path), st) && S_ISDIR(st.st_mode);
}

bool copyFile(const std::string& source, const std::string& target)
{
    const std::string from = resolveCase(source);
    std::string to = resolveCase(target);

    struct stat sourceStat;
    if (!statPath(from, sourceStat) || !S_ISREG(sourceStat.st_mode))
        return false;

    struct stat targetStat;
    if (statPath(to, targetStat)) {
        if (S_ISDIR(targetStat.st_mode) || ownerCannotWrite(targetStat))
            return false;
        if (S_ISREG(targetStat.st_mode) && sourceStat.st_dev == targetStat.st_dev
            && sourceStat.st_ino == targetStat.st_ino)
            return false; // a file cannot be copied onto itself
        // Replace what a link points to, not the link itself.
        std::error_code ec;
        const fs::path real = fs::canonical(to, ec);
        if (!ec)
            to = real.string();
    }

    const std::string folder = extractFilePath(to);
    struct stat folderStat;
    if (!statPath(folder.empty() ? "." : folder, folderStat) || !S_ISDIR(folderStat.st_mode))
        return false;

    // Opened without waiting, and checked again once open: an entry swapped
    // for a FIFO meanwhile must not block the launcher in open or read.
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat openedStat;
    if (::fstat(in, &openedStat) != 0 || !S_ISREG(openedStat.st_mode)) {
        ::close(in);
        return false;
    }

    // Written beside the target under a temporary name, then renamed over
    // it: the target is either the old file or the new one.
    const std::string temporary = folder + temporaryFileName();
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = copyContents(in, out);
    ::close(in);
    if (ok) {
        // The copy keeps the source's permissions and time of last write, as
        // CopyFile keeps its attributes and times.
        const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        ok = ::fchmod(out, sourceStat.st_mode & 07777) == 0 && ::futimens(out, times) == 0
            && ::fsync(out) == 0;
    }
    ok = ::close(out) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), to.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

namespace {

// The final target of a chain of links (the path itself when it is no link);
// a dangling link gives the path its last link names.
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::error_code ec;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec)
            return path;
        path = target.is_absolute() ? target.string()
                                    : (fs::path(path).parent_path() / target).string();
    }
    return path;
}

bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Writes `content` to a new temporary file in `folder`, flushed to disk,
// with the mode of `like` (and its owner where we may) when given; its
// path, or "" when that failed and nothing was left.
std::string writeTemporaryFile(const std::string& folder, const std::string& content,
                               const struct stat* like = nullptr)
{
    const std::string temporary = folder + temporaryFileName();
    // Without a model, the usual mode less the umask.
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return {};
    bool ok = writeAll(out, content.data(), content.size());
    if (ok && like) {
        // Only root may give a file away: a refusal is no failure.
        [[maybe_unused]] const int owned = ::fchown(out, like->st_uid, like->st_gid);
        ok = ::fchmod(out, like->st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

} // namespace

ReplaceResult replaceFile(const std::string& path, const std::string& content)
{
    const std::string target = followLinks(resolveCase(path));
    struct stat targetStat;
    const bool exists = statPath(target, targetStat);
    if (exists && !S_ISREG(targetStat.st_mode))
        return ReplaceResult::Failed;
    if (exists && ownerCannotWrite(targetStat))
        return ReplaceResult::ReadOnly;

    const std::string folder = extractFilePath(target);
    const std::string temporary = writeTemporaryFile(folder, content, exists ? &targetStat : nullptr);
    if (temporary.empty())
        return ReplaceResult::Failed;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ReplaceResult::Failed;
    }
    syncFolder(folder.empty() ? "." : folder);
    return ReplaceResult::Replaced;
}

PublishResult publishNewFile(const std::string& path, const std::string& content)
{
    const std::string target = resolveCase(path);
    const std::string folder = extractFilePath(target);
    const std::string temporary = writeTemporaryFile(folder, content);
    if (temporary.empty())
        return PublishResult::Failed;
    // A hard link is made only where no entry of that name exists, in one
    // step: the test and the creation cannot be told apart by another
    // process.
    PublishResult result = PublishResult::Failed;
    if (::link(temporary.c_str(), target.c_str()) == 0)
        result = PublishResult::Published;
    else if (errno == EEXIST)
        result = PublishResult::Exists;
    ::unlink(temporary.c_str());
    if (result == PublishResult::Published)
        syncFolder(folder.empty() ? "." : folder);
    return result;
}

bool detail::removeTemporaryFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool deleteFile(const std::string& path)
{
    const std::string resolved = resolveCase(path);
    struct stat st;
    if (::lstat(resolved.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (!S_ISLNK(st.st_mode) && ownerCannotWrite(st))
        return false;
    return ::unlink(resolved.c_str()) == 0;
}

bool entryExists(const std::string& path)
{
    struct stat st;
    return ::lstat(resolveCase(path).c_str(), &st) == 0;
}

std::int64_t lastWriteSeconds(const std::string& path)
{
    struct stat st;
    if (!statPath(resolveCase(path), st))
        return -1;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

std::optional<FileStamp> fileStamp(const std::string& path)
{
    struct stat st;
    if (!statPath(resolveCase(path), st))
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool setLastWriteSeconds(const std::string& path, std::int64_t seconds)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, resolveCase(path).c_str(), times, 0) == 0;
}

std::string lastErrorText()
{
    return errno == 0 ? std::string() : std::string(std::strerror(errno));
}

bool createDirectory(const std::string& path)
{
    return !path.empty() && ::mkdir(resolveCase(path).c_str(), 0777) == 0;
}

bool forceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    const std::string resolved = resolveCase(path);
    fs::create_directories(resolved, ec);
    return !ec && directoryExists(resolved);
}

std::optional<FileIdentity> fileIdentity(const std::string& path)
{
    struct stat st;
    // As spelt first: the walk asks for each folder it has just listed, and
    // the search for a spelling costs a look-up of every folder of the path.
    if (!statPath(path, st) && !statPath(resolveCase(path), st))
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int fileAttributes(const std::string& path)
{
    const std::string resolved = resolveCase(path);
    struct stat st;
    if (!statPath(resolved, st))
        return -1;
    return static_cast<int>(attributesOf(lastName(resolved), st));
}

bool isReadOnly(const std::string& path)
{
    const int attributes = fileAttributes(path);
    return attributes != -1 && (attributes & ReadOnly) != 0;
}

std::optional<std::uint64_t> freeDiskSpace(const std::string& folder)
{
    struct statvfs disk;
    if (::statvfs(resolveCase(folder).c_str(), &disk) != 0)
        return std::nullopt;
    // f_bavail: what an unprivileged user may take, the root's reserve left out.
    return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
}

struct FolderEnumeration::Impl {
    DIR* dir = nullptr;
    std::string mask;
    unsigned excluded = 0;
};

FolderEnumeration::FolderEnumeration(const std::string& folder, const std::string& mask,
                                     unsigned attributes)
    : impl_(std::make_unique<Impl>())
{
    impl_->mask = mask;
    impl_->excluded = excludedAttributes(attributes);
    const std::string resolved = resolveCase(folder);
    impl_->dir = ::opendir(resolved.empty() ? "." : resolved.c_str());
}

FolderEnumeration::~FolderEnumeration()
{
    if (impl_->dir)
        ::closedir(impl_->dir);
}

bool FolderEnumeration::next(DirEntry& entry)
{
    if (!impl_->dir)
        return false;
    const int fd = ::dirfd(impl_->dir);
    while (const dirent* found = ::readdir(impl_->dir)) {
        const std::string name = found->d_name;
        if (!matchesMask(name, impl_->mask))
            continue;
        struct stat own;
        if (::fstatat(fd, found->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool link = S_ISLNK(own.st_mode);
        struct stat st = own;
        // A dangling link is listed with the link's own bits, as another entry.
        const bool targetFound = !link || ::fstatat(fd, found->d_name, &st, 0) == 0;
        if (!targetFound)
            st = own;
        const unsigned bits = attributesOf(name, st);
        if (bits & impl_->excluded)
            continue;
        entry.name = name;
        entry.attributes = bits;
        entry.kind = targetFound ? kindOf(st) : EntryKind::Other;
        entry.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        entry.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
        entry.link = link;
        return true;
    }
    return false;
}

} // namespace platform
