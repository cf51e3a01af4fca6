// Keeps Wine's desktop up for the whole test run. A fresh prefix starts its
// desktop process with the first window and takes about ten seconds to do
// so; meanwhile other programs fail to create theirs, and the desktop goes
// away again a little after its last window. This program creates a hidden
// window, writes the file named by its argument to say so, and then waits
// until the wineserver is stopped. It exits with 1 when the desktop refuses
// the window: the caller starts it again.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TorvaneTestDesktopKeeper";
    if (!RegisterClassW(&windowClass))
        return 1;
    HWND window = CreateWindowW(windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 1;
    if (argc > 1) {
        if (FILE* ready = _wfopen(argv[1], L"w"))
            std::fclose(ready);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
