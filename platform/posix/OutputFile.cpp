// A new file written whole and removed unless kept, on POSIX.
#include <platform/Platform.h>

#include "PosixPaths.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

struct OutputFile::Impl {
    int fd = -1;
    std::string path; // as created, its folders' spelling resolved
};

OutputFile::OutputFile()
    : impl_(std::make_unique<Impl>())
{
}

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::create(const std::string& path, std::string& error)
{
    discard();
    // A name that exists in another letter case resolves to it, and
    // O_EXCL then refuses it as Windows would; O_NOFOLLOW refuses a link.
    const std::string resolved = posix::resolveCase(path);
    const int fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    impl_->fd = fd;
    impl_->path = resolved;
    return true;
}

bool OutputFile::write(const void* data, std::size_t size, std::string& error)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = impl_->fd < 0 ? -1 : ::write(impl_->fd, bytes, size);
        if (written < 0) {
            if (impl_->fd >= 0 && errno == EINTR)
                continue;
            error = std::strerror(impl_->fd < 0 ? EBADF : errno);
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool OutputFile::keep(std::string& error)
{
    if (impl_->fd < 0) {
        error = std::strerror(EBADF);
        return false;
    }
    const int closed = ::close(impl_->fd);
    impl_->fd = -1;
    if (closed != 0) {
        error = std::strerror(errno);
        ::unlink(impl_->path.c_str());
        return false;
    }
    impl_->path.clear();
    return true;
}

void OutputFile::discard()
{
    if (impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
        ::unlink(impl_->path.c_str());
    }
    impl_->path.clear();
}

} // namespace platform
