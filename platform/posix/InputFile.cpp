// Reading a demo file, and the size of the entry a path names, on POSIX.
#include <platform/Platform.h>

#include "PosixPaths.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::uint64_t firstMatchSize(const std::string& path)
{
    // Like a directory search on Windows, only a file entry carries a size.
    struct stat info {};
    if (path.empty() || ::stat(posix::resolveCase(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool dropCachedContent(const std::string& path)
{
    const int fd = ::open(posix::resolveCase(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Pages still to be written cannot be dropped: write them first. Only
    // the pages: an fdatasync would also flush the disk's own cache, about
    // half a millisecond even for a file with nothing to write, minutes over
    // a library of 100,000 demos.
    constexpr unsigned kWriteAndWait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    const bool dropped =
        ::sync_file_range(fd, 0, 0, kWriteAndWait) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

struct InputFile::Impl {
    int fd = -1;
};

InputFile::InputFile()
    : impl_(std::make_unique<Impl>())
{
}

InputFile::~InputFile()
{
    close();
}

bool InputFile::open(const std::string& path, std::string& error)
{
    close();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is
    // refused below like every other file that is not a regular one. Reads
    // from a regular file never block, whatever the flag.
    constexpr int kFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    // The path as it is spelt first: a name the walk has just read needs no
    // search of each folder for its spelling, which costs a lookup per folder.
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        fd = ::open(posix::resolveCase(path).c_str(), kFlags);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    const int code = ::fstat(fd, &info) != 0 ? errno
                     : S_ISDIR(info.st_mode) ? EISDIR
                     : !S_ISREG(info.st_mode) ? EINVAL
                                              : 0;
    if (code != 0) {
        ::close(fd);
        error = std::strerror(code);
        return false;
    }
    // Larger read-ahead pays only beyond the kernel's usual window; on a
    // small demo the advice costs a system call and gains nothing.
    constexpr off_t kSequentialFrom = 512 * 1024;
    if (info.st_size >= kSequentialFrom)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    impl_->fd = fd;
    return true;
}

long long InputFile::read(void* buffer, std::size_t size, std::string& error)
{
    if (impl_->fd < 0) {
        error = std::strerror(EBADF);
        return -1;
    }
    for (;;) {
        const ssize_t got = ::read(impl_->fd, buffer, size);
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            error = std::strerror(errno);
            return -1;
        }
    }
}

long long InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t size, std::string& error)
{
    if (impl_->fd < 0) {
        error = std::strerror(EBADF);
        return -1;
    }
    for (;;) {
        const ssize_t got = ::pread(impl_->fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            error = std::strerror(errno);
            return -1;
        }
    }
}

bool InputFile::seek(std::uint64_t offset, std::string& error)
{
    if (impl_->fd < 0 || ::lseek(impl_->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error = std::strerror(impl_->fd < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

bool InputFile::size(std::uint64_t& bytes, std::string& error)
{
    struct stat info {};
    if (impl_->fd < 0 || ::fstat(impl_->fd, &info) != 0) {
        error = std::strerror(impl_->fd < 0 ? EBADF : errno);
        return false;
    }
    bytes = static_cast<std::uint64_t>(info.st_size);
    return true;
}

void InputFile::close()
{
    if (impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
    }
}

} // namespace platform
