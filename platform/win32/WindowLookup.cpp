// Window lookup by class name, Win32 side.
#include <platform/Platform.h>

#include "WinText.h"

namespace platform {

bool windowOfClassExists(const std::string& className)
{
    return FindWindowW(win32::widen(className).c_str(), nullptr) != nullptr;
}

} // namespace platform
