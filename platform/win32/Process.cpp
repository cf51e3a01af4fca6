// Starting the game and the cleanup's wait, Win32 side.
#include <platform/Platform.h>

#include "WinText.h"

#include <shellapi.h>

namespace platform {

void startProgram(const std::string& program, const std::string& parameters,
                  const std::string& workingFolder)
{
    const std::wstring file = win32::widen(program);
    const std::wstring arguments = win32::widen(parameters);
    const std::wstring folder = win32::widen(workingFolder);
    // The outcome is not reported: the launcher's watch finds out by itself
    // whether the game came up.
    ShellExecuteW(nullptr, L"open", file.c_str(), arguments.c_str(),
                  folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
}

void sleepMilliseconds(unsigned milliseconds)
{
    Sleep(milliseconds);
}

} // namespace platform
