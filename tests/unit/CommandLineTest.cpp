// The split of the game's parameters, against known results of the Windows
// shell's CommandLineToArgvW and, on Windows (under Wine in the tests),
// against the function itself.
#include <gtest/gtest.h>
#include <platform/Platform.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

struct SplitCase {
    const char* parameters;
    std::vector<std::string> arguments;
};

const SplitCase kSplitCases[] = {
    {"", {}},
    {"   \t ", {}},
    {"a b\tc", {"a", "b", "c"}},
    {"  lead  trail  ", {"lead", "trail"}},
    {"+playnetdemo \"TorvaneDemo.ndm\"", {"+playnetdemo", "TorvaneDemo.ndm"}},
    {"\"a b\" c", {"a b", "c"}},
    {"x\"a b\"y", {"xa by"}},
    {"\"\"", {""}},
    {"a \"\" b", {"a", "", "b"}},
    {"\"unterminated arg", {"unterminated arg"}},
    // Backslashes are literal unless a quote follows them.
    {"C:\\Jeux\\ETQW\\ a\\\\b", {"C:\\Jeux\\ETQW\\", "a\\\\b"}},
    {"a\\\\\\b d\"e f\"g h", {"a\\\\\\b", "de fg", "h"}},
    // 2n backslashes + quote: n backslashes, the quote groups.
    {"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
    {"a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
    // 2n+1 backslashes + quote: n backslashes and a literal quote.
    {"a\\\"b", {"a\"b"}},
    {"a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
    {"\"ab\\\"c\" \"\\\\\" d", {"ab\"c", "\\", "d"}},
    {"\\\"\"", {"\""}},
    // A doubled quote inside quotes is one literal quote and ends the quoted
    // part (the C runtime since 2008 stays inside: "ab\" c d").
    {"a\"b\"\" c d", {"ab\"", "c", "d"}},
    {"\"a\"\"b c\"", {"a\"b", "c"}},
    {"\"say \"\"hi\"\"\" x", {"say \"hi\"", "x"}},
    // Runs of quotes: every third quote counted from the state before the
    // run is a literal one.
    {"\"\"\"\"", {"\""}},
    {"\"\"\"a b\"\"\"", {"\"a", "b\""}},
    {"\"\"\"\"\"\" x", {"\"\"", "x"}},
    {"é \"à ç\"", {"é", "à ç"}},
};

TEST(CommandLineTest, SplitsAsCommandLineToArgvW)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.parameters);
        EXPECT_EQ(platform::splitCommandLine(c.parameters), c.arguments);
    }
}

#ifdef _WIN32
std::wstring wide(const std::string& text)
{
    std::wstring result(text.size(), L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         result.data(), static_cast<int>(result.size()));
    result.resize(size);
    return result;
}

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// The system's own split of the same parameters after a program's name.
std::vector<std::string> systemSplit(const std::string& parameters)
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(wide("game.exe " + parameters).c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; argv && i < count; ++i)
        arguments.push_back(utf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

TEST(CommandLineTest, AgreesWithTheSystemsCommandLineToArgvW)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.parameters);
        EXPECT_EQ(systemSplit(c.parameters), c.arguments);
    }
}
#endif

} // namespace
