// Window lookup by class name, POSIX side: a top-level X11 window whose
// WM_CLASS class equals the name. One display connection is kept open; it is
// opened on first use and again after a failure or a lost server.
#include <platform/Platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>


namespace platform {

namespace {

Display* display = nullptr;
bool connectionLost = false;
XIOErrorHandler previousIoHandler = nullptr;

// Xlib's default answer to a lost server is to print a line and exit. For our
// own connection the handler returns instead, and so does the exit handler:
// the connection is dropped before the next lookup. Other connections keep
// the handler that was there before.
int onIoError(Display* dpy)
{
    if (dpy == display || !previousIoHandler)
        return 0;
    return previousIoHandler(dpy);
}

void onConnectionLost(Display*, void*)
{
    connectionLost = true;
}

// A window may vanish between being listed and being asked for its class:
// the BadWindow that follows is ignored.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

Display* connection()
{
    if (display && connectionLost) {
        // Xlib skips talking to the server when closing a connection that
        // has seen an I/O error: this only frees it.
        XCloseDisplay(display);
        display = nullptr;
    }
    if (!display) {
        connectionLost = false;
        display = XOpenDisplay(nullptr);
        if (display) {
            XSetIOErrorExitHandler(display, onConnectionLost, nullptr);
            const XIOErrorHandler previous = XSetIOErrorHandler(onIoError);
            if (previous != onIoError)
                previousIoHandler = previous;
        }
    }
    return display;
}

// The class part of a window's WM_CLASS; false when the window has none.
bool windowClass(Display* dpy, Window window, std::string& className)
{
    XClassHint hint{};
    if (!XGetClassHint(dpy, window, &hint))
        return false;
    className = hint.res_class ? hint.res_class : "";
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return true;
}

bool hasClass(Display* dpy, Window window, const std::string& className)
{
    std::string found;
    return windowClass(dpy, window, found) && found == className;
}

// The clients listed by the window manager; false when none is listed.
bool clientList(Display* dpy, Window root, std::vector<Window>& clients)
{
    const Atom property = XInternAtom(dpy, "_NET_CLIENT_LIST", True);
    if (property == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, root, property, 0, 1L << 20, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) != Success)
        return false;
    if (data && type == XA_WINDOW && format == 32) {
        // Format 32 arrives as an array of long.
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        clients.assign(windows, windows + count);
    }
    if (data)
        XFree(data);
    return !clients.empty();
}

std::vector<Window> children(Display* dpy, Window parent)
{
    Window rootReturn = 0;
    Window parentReturn = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(dpy, parent, &rootReturn, &parentReturn, &list, &count) && list) {
        result.assign(list, list + count);
        XFree(list);
    }
    return result;
}

bool rootHasWindowOfClass(Display* dpy, Window root, const std::string& className)
{
    std::vector<Window> clients;
    if (clientList(dpy, root, clients)) {
        for (Window window : clients)
            if (hasClass(dpy, window, className))
                return true;
        return false;
    }
    // No window manager list: the top-level windows are the root's children,
    // or, under a frame that carries no class, the frame's children.
    for (Window window : children(dpy, root)) {
        std::string found;
        if (windowClass(dpy, window, found)) {
            if (found == className)
                return true;
            continue;
        }
        for (Window inner : children(dpy, window))
            if (hasClass(dpy, inner, className))
                return true;
    }
    return false;
}

} // namespace

bool windowOfClassExists(const std::string& className)
{
    Display* dpy = connection();
    if (!dpy)
        return false;
    const auto previousHandler = XSetErrorHandler(ignoreError);
    bool found = false;
    for (int screen = 0; screen < ScreenCount(dpy) && !found && !connectionLost; ++screen)
        found = rootHasWindowOfClass(dpy, RootWindow(dpy, screen), className);
    XSync(dpy, False);
    XSetErrorHandler(previousHandler);
    return found && !connectionLost;
}

} // namespace platform
