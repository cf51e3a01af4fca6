// Well-known folders and the executable's own path on POSIX systems.
#include <platform/Platform.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace platform {

namespace {

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string userConfigFolder()
{
    // The XDG rules: an unset, empty or relative XDG_CONFIG_HOME is ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return withoutTrailingSeparators(xdg);
    const char* home = std::getenv("HOME");
    const std::string base = home && *home ? withoutTrailingSeparators(home) : std::string();
    return (base == "/" ? std::string() : base) + "/.config";
}

std::string executablePath()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace platform
