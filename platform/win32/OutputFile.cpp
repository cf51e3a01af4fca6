// A new file written whole and removed unless kept, on Windows.
#include <platform/Platform.h>

#include "WinText.h"

#include <algorithm>

namespace platform {

// An open handle marks a file that is still provisional: create() makes it, write() appends to it,
// and keep() closes it and forgets its path. Until then discard(), the destructor or another
// create() closes the file and deletes it. The path is set only once the handle is open.
struct OutputFile::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;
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
    // CREATE_NEW fails on any existing entry of that name; no other program
    // may open the file while it is written.
    std::wstring wide = win32::widen(path);
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = win32::systemErrorText(GetLastError());
        return false;
    }
    impl_->handle = handle;
    impl_->path = std::move(wide);
    return true;
}

// On failure the bytes already written stay in the file until discard() removes it.
bool OutputFile::write(const void* data, std::size_t size, std::string& error)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so a larger size goes in pieces of at most 1 GiB: 2.5
        // GiB needs at least three passes.
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (impl_->handle == INVALID_HANDLE_VALUE
            || !WriteFile(impl_->handle, bytes, wanted, &written, nullptr)) {
            error = win32::systemErrorText(impl_->handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE
                                                                           : GetLastError());
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool OutputFile::keep(std::string& error)
{
    if (impl_->handle == INVALID_HANDLE_VALUE) {
        error = win32::systemErrorText(ERROR_INVALID_HANDLE);
        return false;
    }
    const BOOL closed = CloseHandle(impl_->handle);
    // Cleared even when closing failed, so that discard() never closes it again; the failed file
    // is therefore deleted here.
    impl_->handle = INVALID_HANDLE_VALUE;
    if (!closed) {
        error = win32::systemErrorText(GetLastError());
        DeleteFileW(impl_->path.c_str());
        return false;
    }
    impl_->path.clear();
    return true;
}

void OutputFile::discard()
{
    if (impl_->handle != INVALID_HANDLE_VALUE) {
        // Closed before the delete, which the handle's share mode of 0 would otherwise refuse.
        CloseHandle(impl_->handle);
        impl_->handle = INVALID_HANDLE_VALUE;
        DeleteFileW(impl_->path.c_str());
    }
    impl_->path.clear();
}

} // namespace platform
