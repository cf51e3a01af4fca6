// Process identities, Win32 side: the process id and its creation time;
// and the heap given back.
#include "WinProcess.h"

#include <malloc.h>

namespace platform {

namespace {

// Closes a process handle on every way out.
class ProcessHandle {
public:
    // The query right serves GetProcessTimes, SYNCHRONIZE the wait in processIsRunning().
    // OpenProcess reports failure as null, not INVALID_HANDLE_VALUE.
    explicit ProcessHandle(std::uint64_t id)
        : handle_(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(id)))
    {
    }
    ~ProcessHandle()
    {
        if (handle_)
            CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The creation time in FILETIME ticks, or 0 when it cannot be read.
std::uint64_t creationTime(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

} // namespace

ProcessIdentity win32::identityOf(HANDLE process)
{
    return {GetProcessId(process), creationTime(process)};
}

ProcessIdentity currentProcess()
{
    // GetCurrentProcess gives a pseudo-handle, which needs no closing.
    return {GetCurrentProcessId(), creationTime(GetCurrentProcess())};
}

void releaseFreedMemory()
{
    _heapmin();
}

ProcessIdentity processWithId(std::uint64_t id)
{
    const ProcessHandle process(id);
    // The id is kept even when the process cannot be opened; only the time is then 0.
    return {id, process.get() ? creationTime(process.get()) : 0};
}

bool processIsRunning(const ProcessIdentity& identity)
{
    if (identity.id == 0)
        return false;
    const ProcessHandle process(identity.id);
    if (!process.get())
        return false;
    // Signalled once the process has ended.
    if (WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT)
        return false;
    // Windows reuses ids, so the time must match too: id 40 started at 1000 is not id 40 started
    // at 2000. A stored time of 0 accepts whichever process has the id.
    return identity.startTime == 0 || identity.startTime == creationTime(process.get());
}

} // namespace platform
