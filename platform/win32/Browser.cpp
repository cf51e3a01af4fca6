// Opening a web page, Windows side: the shell's "open" on the location.
#include <platform/Platform.h>

#include "WinText.h"

#include <shellapi.h>

namespace platform {

void openUrl(const std::string& url)
{
    // The outcome is not reported: a page that cannot be opened says nothing.
    ShellExecuteW(nullptr, L"open", win32::widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace platform

namespace platform {

void openFolder(const std::string& folder)
{
    ShellExecuteW(nullptr, L"explore", win32::widen(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace platform
