// The documents folder on Windows, from the shell (under Wine in the tests).
#ifdef _WIN32

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

namespace {

TEST(DocumentsFolderWindows, IsAnExistingAbsoluteFolderWithoutTrailingBackslash)
{
    const std::string folder = platform::documentsFolder();
    // Stops the test on a shorter result, since the next check reads the first three characters,
    // as in "C:\".
    ASSERT_GE(folder.size(), 3u) << folder;
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':'
                && folder[2] == '\\')
        << folder;
    EXPECT_NE(folder.back(), '\\') << folder;
    EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
    // Going through char8_t makes the path decode the bytes as UTF-8 instead of the system's code
    // page.
    EXPECT_TRUE(std::filesystem::is_directory(
        std::filesystem::path(std::u8string(folder.begin(), folder.end()))))
        << folder;
}

} // namespace

#endif
