// Path and name helpers that are the same on every platform.
#include <platform/Platform.h>

#include <cctype>

namespace platform {

std::string extractFilePath(const std::string& path)
{
    const auto pos = path.find_last_of(
#ifdef _WIN32
        "\\/:"
#else
        "/"
#endif
    );
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

namespace {

char fold(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Past one character of UTF-8 text: its whole sequence.
const char* nextCharacter(const char* text)
{
    ++text;
    while ((static_cast<unsigned char>(*text) & 0xC0) == 0x80)
        ++text;
    return text;
}

bool matchFrom(const char* name, const char* mask)
{
    for (; *mask; ++mask) {
        if (*mask == '*') {
            while (mask[1] == '*')
                ++mask;
            for (const char* rest = name;; rest = nextCharacter(rest)) {
                if (matchFrom(rest, mask + 1))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        if (!*name)
            return false;
        if (*mask == '?') {
            name = nextCharacter(name);
            continue;
        }
        if (fold(*mask) != fold(*name))
            return false;
        ++name;
    }
    return *name == '\0';
}

} // namespace

bool matchesMask(const std::string& name, const std::string& mask)
{
    // "*.*" matches every name, also one without a dot, as on Windows.
    if (mask == "*.*")
        return true;
    return matchFrom(name.c_str(), mask.c_str());
}

} // namespace platform
