// The launcher passes paths around as UTF-8 text; std::filesystem would read
// a plain string in the ANSI code page on Windows. These convert both ways.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

inline std::filesystem::path fsPath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace platform
