// A stand-in for the game, installed as "etqw.exe" in sandboxes and tests.
// It records how it was started, shows a top-level window of the game's
// console class for a while, may change a .cfg file as the real game rewrites
// its configuration, and exits.
//
// Environment:
//   ETQW_STANDIN_LOG       file to write: first line the working folder, then
//                          one argument per line (default: etqw-standin.log
//                          beside the executable)
//   ETQW_STANDIN_SECONDS   how long the window stays (default 5)
//   ETQW_STANDIN_CFG       a file to append to once the window is up
//   ETQW_STANDIN_CFG_TEXT  the text appended (default "// changed by the game\n")
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#endif

namespace {

// Shared by both builds: the registered window class on Windows, the class half of the XClassHint
// under X11, so a search by class works on either.
constexpr const char* kConsoleClass = "ETQW WinConsole";

#ifdef _WIN32
std::string narrow(const std::wstring& text)
{
    // The conversion call reports failure for a length of zero, so empty text never reaches it.
    if (text.empty())
        return {};
    // The first call, without a buffer, only counts the bytes; the second fills a string of that
    // size. As the length is passed explicitly, no terminator is counted: L"é" gives 2 bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

std::wstring widen(const std::string& text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string environment(const char* name)
{
    wchar_t buffer[32768];
    const DWORD size = GetEnvironmentVariableW(widen(name).c_str(), buffer, 32768);
    // On success the size leaves out the terminator; for a value too long it is the length needed,
    // which the upper bound rejects. Unset, empty and too long all come back as an empty string.
    return size > 0 && size < 32768 ? narrow(std::wstring(buffer, size)) : std::string();
}

// Ignores its parameters and splits the process's wide command line instead, so characters outside
// the ANSI code page survive. Index 0, the program, is skipped.
std::vector<std::string> arguments(int, char**)
{
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(narrow(list[i]));
    // The list is one block owned by the caller, freed only once every argument has been copied
    // out.
    LocalFree(list);
    return result;
}

std::filesystem::path executableFolder(char**)
{
    wchar_t buffer[32768];
    const DWORD size = GetModuleFileNameW(nullptr, buffer, 32768);
    return std::filesystem::path(std::wstring(buffer, size)).parent_path();
}
#else
std::string environment(const char* name)
{
    // A null from getenv must not reach std::string, so an unset variable becomes an empty one, as
    // in the Windows build.
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path executableFolder(char** argv)
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, argv[0] is resolved against the working folder instead; the
    // error_code overload keeps that case from throwing.
    return (error ? std::filesystem::absolute(argv[0]) : self).parent_path();
}
#endif

std::filesystem::path fromUtf8(const std::string& text)
{
    // Going through char8_t marks the bytes as UTF-8; on Windows a plain char string would be read
    // in the ANSI code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void writeLog(const std::filesystem::path& file, const std::vector<std::string>& args)
{
    // Each start replaces the previous log. Binary mode keeps line ends a bare '\n' on Windows
    // too.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << toUtf8(std::filesystem::current_path()) << '\n';
    for (const std::string& argument : args)
        out << argument << '\n';
}

void changeConfig()
{
    const std::string file = environment("ETQW_STANDIN_CFG");
    if (file.empty())
        return;
    std::string text = environment("ETQW_STANDIN_CFG_TEXT");
    if (text.empty())
        text = "// changed by the game\n";
    // Appending keeps what the file already holds, and creates it if absent.
    std::ofstream out(fromUtf8(file), std::ios::binary | std::ios::app);
    out << text;
}

#ifdef _WIN32
// The timer sets off the whole exit: WM_TIMER destroys the window, WM_DESTROY posts the quit
// message, and that ends the loop in showConsole. Closing the window by hand joins the same path
// through the default handler.
LRESULT CALLBACK consoleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int showConsole(int seconds)
{
    const std::wstring className = widen(kConsoleClass);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = consoleProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    if (!RegisterClassW(&windowClass))
        return 1;
    HWND window = CreateWindowW(className.c_str(), L"ETQW Console (stand-in)", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, SW_SHOWNORMAL);
    changeConfig();
    // Started after the config change, so the full time is counted from there: 5 seconds become
    // 5000 ms.
    SetTimer(window, 1, static_cast<UINT>(seconds) * 1000U, nullptr);
    MSG message;
    // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
#else
int showConsole(int seconds)
{
    // Fixed before the display is opened, so both paths below end at the same moment and
    // connecting counts towards the time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        // No display: the game would not come up; leave after the same time.
        changeConfig();
        std::this_thread::sleep_until(end);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 320, 200,
                                              0, BlackPixel(display, screen),
                                              WhitePixel(display, screen));
    std::string name = "etqw";
    std::string windowClass = kConsoleClass;
    // The hint takes non-const pointers, hence the local string copies.
    XClassHint hint{name.data(), windowClass.data()};
    // Set before the window is mapped, so a window manager can read the class as soon as it
    // appears.
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, "ETQW Console (stand-in)");
    XMapWindow(display, window);
    // Xlib buffers requests; this sends them and waits until the server has handled them, so the
    // window is mapped or its mapping requested before the config changes.
    XSync(display, False);
    changeConfig();
    while (std::chrono::steady_clock::now() < end) {
        // XNextEvent blocks on an empty queue, so it is called only while events are pending;
        // otherwise the deadline could be missed.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = arguments(argc, argv);
    std::string logFile = environment("ETQW_STANDIN_LOG");
    // Written and closed before any window is shown, so whoever sees the window can already read
    // the log.
    writeLog(logFile.empty() ? executableFolder(argv) / "etqw-standin.log" : fromUtf8(logFile),
             args);

    int seconds = 5;
    // Text that is not a number counts as 0 and negatives are raised to 0: "2" gives 2, "-3" and
    // "abc" give 0. Only an unset or empty variable keeps the 5.
    const std::string secondsText = environment("ETQW_STANDIN_SECONDS");
    if (!secondsText.empty())
        seconds = std::max(0, std::atoi(secondsText.c_str()));
    return showConsole(seconds);
}
