// platform::InputFile: reads a regular file to its end, refuses the rest,
// and on Windows holds the file for itself.
#include "NoRegularFile.h"
#include "TestFolder.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class InputFileTest : public ::testing::Test {
protected:
    // Everything the file gives, read `piece` bytes at a time.
    static std::string readAll(platform::InputFile& file, std::size_t piece)
    {
        std::string content;
        std::string buffer(piece, '\0');
        std::string error;
        for (;;) {
            const long long got = file.read(buffer.data(), buffer.size(), error);
            EXPECT_GE(got, 0) << error;
            if (got <= 0)
                return content;
            content.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }

    testfolder::TempFolder folder;
};

// Bytes that differ from their neighbours, so that a piece read from the
// wrong place shows.
std::string patterned(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    return content;
}

TEST_F(InputFileTest, ReadsTheWholeContentInPiecesThenNothing)
{
    const std::string content = patterned(1000);
    const std::string path = folder.file("demo.ndm", content);

    platform::InputFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    EXPECT_EQ(readAll(file, 7), content);
    char byte;
    EXPECT_EQ(file.read(&byte, 1, error), 0);
}

// A read at an offset gives the bytes there and leaves the place of the
// next read where it was; past the end it gives nothing.
TEST_F(InputFileTest, ReadsAtAnOffsetWithoutMovingTheNextRead)
{
    const std::string content = patterned(1000);
    const std::string path = folder.file("demo.ndm", content);

    platform::InputFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    char first[10];
    ASSERT_EQ(file.read(first, sizeof first, error), 10);
    const struct {
        std::uint64_t offset;
        std::size_t size;
        long long got;
    } cases[] = {{0, 5, 5}, {993, 100, 7}, {500, 300, 300}, {1000, 10, 0}, {5000, 10, 0}};
    for (const auto& c : cases) {
        std::string piece(c.size, '\0');
        EXPECT_EQ(file.readAt(c.offset, piece.data(), piece.size(), error), c.got) << c.offset << " " << error;
        EXPECT_EQ(piece.substr(0, static_cast<std::size_t>(c.got)),
                  content.substr(std::min<std::size_t>(c.offset, content.size()), static_cast<std::size_t>(c.got)));
    }
    EXPECT_EQ(readAll(file, 64), content.substr(10));
}

TEST_F(InputFileTest, OpeningAgainMovesToTheOtherFile)
{
    const std::string first = folder.file("a.ndm", "first");
    const std::string second = folder.file("b.ndm", "second file");
    platform::InputFile file;
    std::string error;
    ASSERT_TRUE(file.open(first, error)) << error;
    ASSERT_TRUE(file.open(second, error)) << error;
    EXPECT_EQ(readAll(file, 64), "second file");
}

TEST_F(InputFileTest, FindsTheFileWhateverTheLetterCase)
{
    folder.file("Demo.ndm", "content");
    platform::InputFile file;
    std::string error;
    ASSERT_TRUE(file.open(folder.at("dEMO.NDM"), error)) << error;
    EXPECT_EQ(readAll(file, 64), "content");
}

TEST_F(InputFileTest, RefusesWhatIsNoReadableRegularFile)
{
    std::vector<std::string> paths = testfolder::noRegularFiles(folder, ".ndm");
    paths.insert(paths.end(), {folder.at("missing.ndm"), std::string()});
    for (const std::string& path : paths) {
        platform::InputFile file;
        std::string error;
        EXPECT_FALSE(file.open(path, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        char byte;
        EXPECT_EQ(file.read(&byte, 1, error), -1) << path;
    }
}

#ifdef _WIN32
// The game may hold a demo open: the launcher must not read it meanwhile, and
// nobody may open it while the launcher reads.
TEST_F(InputFileTest, SharesTheFileWithNobody)
{
    const std::string path = folder.file("held.ndm", "content");
    {
        std::ifstream holder(testfolder::fsPath(path), std::ios::binary);
        ASSERT_TRUE(holder.is_open());
        platform::InputFile file;
        std::string error;
        EXPECT_FALSE(file.open(path, error));
        EXPECT_FALSE(error.empty());
    }
    platform::InputFile first;
    platform::InputFile second;
    std::string error;
    ASSERT_TRUE(first.open(path, error)) << error;
    EXPECT_FALSE(second.open(path, error));
    first.close();
    EXPECT_TRUE(second.open(path, error)) << error;
}
#endif

} // namespace
