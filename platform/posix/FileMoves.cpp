// Renaming a file and moving it to the trash, POSIX side. The trash is the
// freedesktop.org one of the user's data folder: the file goes to
// Trash/files under a free name and Trash/info/<that name>.trashinfo says
// where it came from and when, so that a file manager can put it back.
#include <platform/Platform.h>

#include "PosixPaths.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::resolveCase;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool makeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The trash's Path= value: the absolute path with every byte outside the
// unreserved characters and '/' percent-encoded.
std::string encodedPath(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 15];
        }
    }
    return encoded;
}

std::string localDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// "name.ndm", then "name.2.ndm", "name.3.ndm"...
std::string candidateName(const std::string& name, int attempt)
{
    if (attempt == 1)
        return name;
    const std::size_t dot = name.find_last_of('.');
    const std::string number = "." + std::to_string(attempt);
    return dot == std::string::npos || dot == 0 ? name + number : name.substr(0, dot) + number + name.substr(dot);
}

bool writeWhole(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

RenameResult moveEntry(const std::string& from, const std::string& to)
{
    const std::string source = resolveCase(from);
    const std::string target = resolveCase(to);
    struct stat sourceStat;
    if (::lstat(source.c_str(), &sourceStat) != 0)
        return RenameResult::Failed;
    struct stat targetStat;
    if (::lstat(target.c_str(), &targetStat) == 0) {
        if (!sameFile(sourceStat, targetStat))
            return RenameResult::Exists;
        // The same entry under another letter case: the name as asked.
        if (source == to)
            return RenameResult::Renamed;
        return ::rename(source.c_str(), to.c_str()) == 0 ? RenameResult::Renamed : RenameResult::Failed;
    }
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return RenameResult::Renamed;
    if (errno == EEXIST)
        return RenameResult::Exists;
    if (errno != EINVAL && errno != ENOSYS)
        return RenameResult::Failed;
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing
    // name in one step; a folder, which cannot be linked, is renamed once its
    // new name is seen free.
    if (S_ISDIR(sourceStat.st_mode))
        return ::rename(source.c_str(), target.c_str()) == 0 ? RenameResult::Renamed : RenameResult::Failed;
    if (::link(source.c_str(), target.c_str()) != 0)
        return errno == EEXIST ? RenameResult::Exists : RenameResult::Failed;
    if (::unlink(source.c_str()) != 0) {
        const int reason = errno;
        ::unlink(target.c_str());
        errno = reason;
        return RenameResult::Failed;
    }
    return RenameResult::Renamed;
}

TrashResult moveToTrash(const std::string& path)
{
    const std::string source = resolveCase(path);
    struct stat sourceStat;
    if (source.empty() || source[0] != '/' || ::lstat(source.c_str(), &sourceStat) != 0
        || S_ISDIR(sourceStat.st_mode))
        return TrashResult::Failed;

    const std::string dataFolder = localDataFolder();
    struct stat dataStat;
    if (dataFolder.empty() || ::stat(dataFolder.c_str(), &dataStat) != 0 || dataStat.st_dev != sourceStat.st_dev)
        return TrashResult::NoTrash;
    const std::string trash = dataFolder + "/Trash";
    if (!makeFolder(trash) || !makeFolder(trash + "/files") || !makeFolder(trash + "/info"))
        return TrashResult::NoTrash;
    struct stat trashStat;
    if (::stat((trash + "/files").c_str(), &trashStat) != 0 || trashStat.st_dev != sourceStat.st_dev)
        return TrashResult::NoTrash;

    const std::string name = source.substr(source.find_last_of('/') + 1);
    const std::string info = "[Trash Info]\nPath=" + encodedPath(source) + "\nDeletionDate=" + localDateTime() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string trashedName = candidateName(name, attempt);
        const std::string infoPath = trash + "/info/" + trashedName + ".trashinfo";
        // The info file claims the name: made exclusively, it is never shared.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return TrashResult::Failed;
        }
        const bool written = writeWhole(fd, info);
        const bool closed = ::close(fd) == 0;
        const std::string trashedPath = trash + "/files/" + trashedName;
        if (written && closed
            && ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, trashedPath.c_str(), RENAME_NOREPLACE) == 0)
            return TrashResult::Trashed;
        const int error = errno;
        ::unlink(infoPath.c_str());
        if (written && closed && error == EEXIST)
            continue;
        return TrashResult::Failed;
    }
    return TrashResult::Failed;
}

} // namespace platform
