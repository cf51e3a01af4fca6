// Process helpers shared by the Win32 side of the platform layer.
#pragma once

#include <platform/Platform.h>

#include <windows.h>

namespace platform::win32 {

// The identity of the process behind a handle (start time 0 when it cannot
// be asked).
ProcessIdentity identityOf(HANDLE process);

} // namespace platform::win32
