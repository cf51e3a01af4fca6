// Starting the game and the cleanup's wait, Win32 side.
#include <platform/Platform.h>

#include "WinProcess.h"
#include "WinText.h"

#include <shellapi.h>

namespace platform {

// The handle the shell gave back; none when it started no process of its own.
struct StartedProgram::Impl {
    HANDLE process = nullptr;
    ProcessIdentity identity;
};

StartedProgram::StartedProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StartedProgram::~StartedProgram()
{
    if (impl_->process)
        CloseHandle(impl_->process);
}

ProcessIdentity StartedProgram::identity() const
{
    return impl_->identity;
}

bool StartedProgram::isRunning()
{
    // The handle is signalled once the process has ended.
    return impl_->process && WaitForSingleObject(impl_->process, 0) == WAIT_TIMEOUT;
}

std::unique_ptr<StartedProgram> startProgram(const std::string& program, const std::string& parameters,
                                             const std::string& workingFolder)
{
    const std::wstring file = win32::widen(program);
    const std::wstring arguments = win32::widen(parameters);
    const std::wstring folder = win32::widen(workingFolder);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = arguments.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return nullptr;
    auto impl = std::make_unique<StartedProgram::Impl>();
    impl->process = info.hProcess;
    if (info.hProcess)
        impl->identity = win32::identityOf(info.hProcess);
    return std::make_unique<StartedProgram>(std::move(impl));
}

void sleepMilliseconds(unsigned milliseconds)
{
    Sleep(milliseconds);
}

} // namespace platform
