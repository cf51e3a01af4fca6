// Reading a demo file, and the size of the entry a path names, on Windows.
#include <platform/Platform.h>

#include "WinText.h"

#include <algorithm>
#include <mutex>

namespace platform {

std::uint64_t firstMatchSize(const std::string& path)
{
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(win32::widen(path).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(search);
    return (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}

bool dropCachedContent(const std::string&)
{
    return false;
}

struct InputFile::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // A read at an offset moves the handle's file pointer, which read()
    // goes on from: it is put back, one read at an offset at a time.
    std::mutex readingAt;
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
    // Share mode 0: no other program may open the file while it is read, and
    // a file another program holds open is refused.
    const HANDLE handle = CreateFileW(win32::widen(path).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = win32::systemErrorText(GetLastError());
        return false;
    }
    // Devices (CON, NUL, COM1, pipes) open too; only disk files are read.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        error = win32::systemErrorText(ERROR_ACCESS_DENIED);
        return false;
    }
    impl_->handle = handle;
    return true;
}

long long InputFile::read(void* buffer, std::size_t size, std::string& error)
{
    if (impl_->handle == INVALID_HANDLE_VALUE) {
        error = win32::systemErrorText(ERROR_INVALID_HANDLE);
        return -1;
    }
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(impl_->handle, buffer, wanted, &got, nullptr)) {
        error = win32::systemErrorText(GetLastError());
        return -1;
    }
    return got;
}

long long InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t size, std::string& error)
{
    if (impl_->handle == INVALID_HANDLE_VALUE) {
        error = win32::systemErrorText(ERROR_INVALID_HANDLE);
        return -1;
    }
    const std::lock_guard lock(impl_->readingAt);
    LARGE_INTEGER place{};
    if (!SetFilePointerEx(impl_->handle, LARGE_INTEGER{}, &place, FILE_CURRENT)) {
        error = win32::systemErrorText(GetLastError());
        return -1;
    }
    // On a handle opened without FILE_FLAG_OVERLAPPED the read starts at the
    // offset given and ends before ReadFile returns, the file pointer after
    // the bytes read.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    const bool done = ReadFile(impl_->handle, buffer, wanted, &got, &at) != FALSE;
    const DWORD code = done ? ERROR_SUCCESS : GetLastError();
    SetFilePointerEx(impl_->handle, place, nullptr, FILE_BEGIN);
    if (!done) {
        if (code == ERROR_HANDLE_EOF)
            return 0;
        error = win32::systemErrorText(code);
        return -1;
    }
    return got;
}

bool InputFile::seek(std::uint64_t offset, std::string& error)
{
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (impl_->handle == INVALID_HANDLE_VALUE
        || !SetFilePointerEx(impl_->handle, distance, nullptr, FILE_BEGIN)) {
        error = win32::systemErrorText(impl_->handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE
                                                                       : GetLastError());
        return false;
    }
    return true;
}

bool InputFile::size(std::uint64_t& bytes, std::string& error)
{
    LARGE_INTEGER size;
    if (impl_->handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(impl_->handle, &size)) {
        error = win32::systemErrorText(impl_->handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE
                                                                       : GetLastError());
        return false;
    }
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

void InputFile::close()
{
    if (impl_->handle != INVALID_HANDLE_VALUE) {
        CloseHandle(impl_->handle);
        impl_->handle = INVALID_HANDLE_VALUE;
    }
}

} // namespace platform
