#include <gtest/gtest.h>
#include <platform/Platform.h>

namespace {

TEST(CommandLineTest, SplitsAsAWindowsProgramDoes)
{
    struct Case {
        const char* parameters;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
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
        // 2n backslashes + quote: n backslashes, the quote groups.
        {"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
        // 2n+1 backslashes + quote: n backslashes and a literal quote.
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\\\"b c", {"a\\\"b", "c"}},
        // "" inside a quoted part is one literal quote.
        {"\"say \"\"hi\"\"\" x", {"say \"hi\"", "x"}},
        {"é \"à ç\"", {"é", "à ç"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        EXPECT_EQ(platform::splitCommandLine(c.parameters), c.arguments);
    }
}

} // namespace
