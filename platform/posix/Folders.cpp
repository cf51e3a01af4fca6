// Well-known folders and the executable's own path on POSIX systems.
#include <platform/Platform.h>

#include <cstdlib>
#include <fstream>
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

// `base` followed by `rest` ("/..." or ""), without doubling a root "/".
std::string joinBelow(const std::string& base, const std::string& rest)
{
    return (base == "/" && !rest.empty() ? std::string() : base) + rest;
}

// XDG_DOCUMENTS_DIR as xdg-user-dir takes it from a user-dirs.dirs file: the
// last assignment wins; the value, quoted or not, with backslash escapes, is
// either "$HOME" followed by nothing or "/...", or an absolute path. Other
// values are ignored, as the XDG rules ask. "" when the file gives none.
std::string documentsFromUserDirs(const std::string& file, const std::string& home)
{
    static const std::string key = "XDG_DOCUMENTS_DIR=";
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::size_t i = start + key.size();
        const bool quoted = i < line.size() && line[i] == '"';
        if (quoted)
            ++i;
        std::string value;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted ? c == '"' : (c == ' ' || c == '\t' || c == '#'))
                break;
            if (c == '\\' && i + 1 < line.size())
                value += line[++i];
            else
                value += c;
        }
        static const std::string homeVariable = "$HOME";
        if (value.compare(0, homeVariable.size(), homeVariable) == 0
            && (value.size() == homeVariable.size() || value[homeVariable.size()] == '/'))
            found = joinBelow(home, value.substr(homeVariable.size()));
        else if (!value.empty() && value[0] == '/')
            found = value;
    }
    return withoutTrailingSeparators(found);
}

} // namespace

std::string documentsFolder()
{
    const char* homeVariable = std::getenv("HOME");
    if (!homeVariable || !*homeVariable)
        return {};
    const std::string home = withoutTrailingSeparators(homeVariable);
    const std::string configured = documentsFromUserDirs(userConfigFolder() + "/user-dirs.dirs", home);
    return configured.empty() ? joinBelow(home, "/Documents") : configured;
}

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

std::string localDataFolder()
{
    // As for XDG_CONFIG_HOME: an unset, empty or relative XDG_DATA_HOME is ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return withoutTrailingSeparators(xdg);
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    return joinBelow(withoutTrailingSeparators(home), "/.local/share");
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
