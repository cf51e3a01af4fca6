// Whole-file replacement, the temporary files it leaves when cut off, and
// the process identities that tell whether their writer is gone.
#include "TestFolder.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using testfolder::TempFolder;
using testfolder::namesIn;
using testfolder::readText;
using testfolder::setReadOnly;

namespace {

using platform::ReplaceResult;

TEST(ReplaceFile, WritesNewAndExistingFilesWholeAndLeavesNoTemporary)
{
    TempFolder dir;
    const std::string fresh = dir.at("new.ini");
    const std::string existing = dir.file("old.ini", "a much longer old content\n");
    // The length is given because a string built from the literal alone would stop at the first
    // NUL and hold just "one". The 11 bytes are the ten written ones plus the literal's own
    // closing NUL, so text handling that ends at a NUL, changes line ends or rejects the non-ASCII
    // byte 0xff would show up in the comparison below.
    const std::string binary("one\0two\r\n\xff", 11);

    EXPECT_EQ(platform::replaceFile(fresh, "[Form1]\r\n"), ReplaceResult::Replaced);
    EXPECT_EQ(platform::replaceFile(existing, binary), ReplaceResult::Replaced);

    EXPECT_EQ(readText(fresh), "[Form1]\r\n");
    EXPECT_EQ(readText(existing), binary);
    // Listing the whole folder catches a leftover under whatever name it has; checking the two
    // targets alone would not. The comparison depends on order, so the names must come in this
    // sequence.
    EXPECT_EQ(namesIn(dir.root()), (std::vector<std::string>{"new.ini", "old.ini"}));
}

TEST(ReplaceFile, RefusesReadOnlyTargetsAndFoldersWithoutTouchingThem)
{
    TempFolder dir;
    const std::string locked = dir.file("locked.ini", "kept");
    setReadOnly(locked, true);
    const std::string folder = dir.folder("sub.ini");

    // A read-only target has its own result, so a caller can tell it from the general Failed that
    // a folder or a missing parent gives.
    EXPECT_EQ(platform::replaceFile(locked, "lost"), ReplaceResult::ReadOnly);
    EXPECT_EQ(platform::replaceFile(folder, "lost"), ReplaceResult::Failed);
    // The parent folder does not exist and must not be created on the way: the listing at the end
    // would show "missing" as a third entry.
    EXPECT_EQ(platform::replaceFile(dir.at("missing/x.ini"), "lost"), ReplaceResult::Failed);

    EXPECT_EQ(readText(locked), "kept");
    EXPECT_TRUE(platform::isReadOnly(locked));
    EXPECT_EQ(namesIn(dir.root()), (std::vector<std::string>{"locked.ini", "sub.ini"}));
}

#ifndef _WIN32
TEST(ReplaceFile, KeepsTheModeOfTheFileItReplaces)
{
    TempFolder dir;
    const std::string secret = dir.file("secret.ini", "old");
    ::chmod(secret.c_str(), 0600);
    // Group write is the telling bit here. Under the common umask 022 a newly created file gets at
    // most 0644, so 0664 survives only if the old file's mode is carried over explicitly.
    const std::string shared = dir.file("shared.ini", "old");
    ::chmod(shared.c_str(), 0664);

    ASSERT_EQ(platform::replaceFile(secret, "new"), ReplaceResult::Replaced);
    ASSERT_EQ(platform::replaceFile(shared, "new"), ReplaceResult::Replaced);

    struct stat st;
    // These are assertions because st is uninitialized until stat succeeds; reading its mode after
    // a failed call would be meaningless.
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions along with the
    // setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A settings file linked into a synced folder keeps receiving the settings:
// the link stays a link and its target, in its own folder, is replaced.
TEST(ReplaceFile, FollowsLinksAndReplacesTheirTargetInItsOwnFolder)
{
    TempFolder dir;
    const std::string target = dir.file("dotfiles/launcher.ini", "old");
    const std::string link = dir.folder("config") + "/launcher.ini";
    // A relative link is resolved from the folder holding the link, not from the working
    // directory: config/../dotfiles/launcher.ini is the target made above.
    std::filesystem::create_symlink("../dotfiles/launcher.ini", link);
    const std::string chained = dir.at("config/chained.ini");
    // Two hops, chained.ini to launcher.ini to the real file. Following just one link would
    // replace the middle link with a plain file.
    std::filesystem::create_symlink("launcher.ini", chained);
    const std::string dangling = dir.at("config/dangling.ini");
    // The target does not exist yet, so the path has to be worked out from the link's text; the
    // replacement then creates the file there.
    std::filesystem::create_symlink("../dotfiles/created.ini", dangling);

    ASSERT_EQ(platform::replaceFile(link, "first"), ReplaceResult::Replaced);
    EXPECT_EQ(readText(target), "first");
    ASSERT_EQ(platform::replaceFile(chained, "second"), ReplaceResult::Replaced);
    EXPECT_EQ(readText(target), "second");
    ASSERT_EQ(platform::replaceFile(dangling, "third"), ReplaceResult::Replaced);
    EXPECT_EQ(readText(dir.at("dotfiles/created.ini")), "third");

    for (const std::string& path : {link, chained, dangling})
        EXPECT_TRUE(std::filesystem::is_symlink(path)) << path;
    // The target's folder holds just the two real files, so no temporary stays beside them.
    EXPECT_EQ(namesIn(dir.at("dotfiles")), (std::vector<std::string>{"created.ini", "launcher.ini"}));
}
#endif

// ------------------------------------------------------------ temporaries

TEST(TemporaryFiles, EachNameIsNewAndMatchesNoMaskOfTheLauncher)
{
    const std::string first = platform::temporaryFileName();
    const std::string second = platform::temporaryFileName();
    EXPECT_NE(first, second);
    for (const char* mask : {"*.cfg", "*.ndm", "*.ini", "*.reg"})
        EXPECT_FALSE(platform::matchesMask(first, mask)) << first << " vs " << mask;
    // The longest name of the shape accepted further down is 9 characters of prefix, 16 + 1 + 16 +
    // 1 + 8 for the numbers and their dashes, and 4 for the ending: 55 in all.
    EXPECT_LT(first.size(), 64u);
}

// The writer of each leftover decides: gone (a number no process has, or a
// start time that is not the running process's) means abandoned.
TEST(TemporaryFiles, RemovesOnlyThoseWhoseWriterIsGone)
{
    TempFolder dir;
    const platform::ProcessIdentity self = platform::currentProcess();
    char reused[80];
    // Same process number as this test but a start time one higher, as if the number had passed to
    // another process after the writer ended. The fields are lowercase hexadecimal without
    // padding.
    std::snprintf(reused, sizeof reused, "~torvane-%llx-%llx-0.tmp",
                  static_cast<unsigned long long>(self.id),
                  static_cast<unsigned long long>(self.startTime + 1));
    // Its writer is this very process, which is still running, so the sweep has to leave it.
    const std::string ours = dir.file(platform::temporaryFileName());
    const std::string abandoned = dir.file("~torvane-7ffffff0-1234-3.tmp");
    const std::string reusedNumber = dir.file(reused);
    const std::string lockedAbandoned = dir.file("~torvane-7ffffff1-99-0.tmp");
    // The read-only mark must not keep an abandoned file alive. On Windows a plain delete refuses
    // such a file until the attribute is cleared.
    setReadOnly(lockedAbandoned, true);
    dir.file("~torvane-notours.tmp");
    dir.file("player.cfg");
    // The name fits and its writer is gone, but it is a folder, so it stays.
    dir.folder("~torvane-7ffffff2-1-0.tmp");

    const std::vector<std::string> removed = platform::removeStaleTemporaryFiles(dir.root());

    EXPECT_EQ(removed.size(), 3u);
    EXPECT_FALSE(testfolder::exists(abandoned));
    EXPECT_FALSE(testfolder::exists(reusedNumber));
    EXPECT_FALSE(testfolder::exists(lockedAbandoned));
    EXPECT_TRUE(testfolder::exists(ours));
    EXPECT_TRUE(testfolder::exists(dir.at("~torvane-notours.tmp")));
    EXPECT_TRUE(testfolder::exists(dir.at("player.cfg")));
    EXPECT_TRUE(testfolder::exists(dir.at("~torvane-7ffffff2-1-0.tmp")));
}

// Only what temporaryFileName() can give is the launcher's, and only as a
// plain file: a player's file or link of a like name stays. Every writer here
// is gone, so the name alone decides.
TEST(TemporaryFiles, RemovesOnlyThePlainFilesOfTheLaunchersExactNameShape)
{
    struct Case {
        const char* name;
        bool removed;
    };
    // The fields are process number, start time and a last number. Size limits matter:
    // 17ffffff0fffffff0 has 17 digits, and a parser that let it wrap at 64 bits would read
    // 7ffffff0fffffff0, take the writer for gone and delete the file.
    const Case cases[] = {
        {"~torvane-7ffffff0-1234-0.tmp", true},
        {"~torvane-7ffffff0-0-ffffffff.tmp", true},          // start time unknown, last number
        {"~torvane-fffffffffffffff0-ffffffffffffffff-1a.tmp", true},
        // Another letter case; other numbers, as Windows would take these
        // names for the first one.
        {"~TORVANE-7ffffff1-1234-0.TMP", false},
        {"~torvane-7FFFFFF2-1234-0.tmp", false},
        {"~torvane-07ffffff0-1234-0.tmp", false},            // a leading zero
        {"~torvane-7ffffff0-01234-0.tmp", false},
        {"~torvane-0-1234-0.tmp", false},                    // no process is 0
        {"~torvane-7ffffff0-1234.tmp", false},               // a field missing
        {"~torvane-7ffffff0-1234-0-1.tmp", false},           // one too many
        {"~torvane-7ffffff0-1234-100000000.tmp", false},     // a number too long
        {"~torvane-17ffffff0fffffff0-1234-0.tmp", false},
        {"~torvane-7ffffff0--0.tmp", false},
        {"~torvane-7ffffff0-12 34-0.tmp", false},
        {"~torvane-7ffffff0-1234-0.tmp.tmp", false},
        {"~torvane-notours.tmp", false},
    };
    TempFolder dir;
    for (const Case& c : cases)
        dir.file(c.name, "the player's");

    const std::vector<std::string> removed = platform::removeStaleTemporaryFiles(dir.root());

    for (const Case& c : cases) {
        EXPECT_EQ(!testfolder::exists(dir.at(c.name)), c.removed) << c.name;
        // The returned paths must be spelled just as dir.at() spells them, with each removed file
        // reported once and a kept one not at all.
        EXPECT_EQ(std::count(removed.begin(), removed.end(), dir.at(c.name)), c.removed ? 1 : 0)
            << c.name;
    }
}

#ifndef _WIN32
TEST(TemporaryFiles, ALinkOfThatNameIsNoTemporaryFile)
{
    TempFolder dir;
    const std::string target = dir.file("player.cfg", "the player's");
    std::filesystem::create_symlink(target, dir.at("~torvane-7ffffff0-1234-0.tmp"));
    // This link points at nothing. A check that follows links would call it missing, which is why
    // the expectations below ask is_symlink instead.
    std::filesystem::create_symlink(dir.at("gone"), dir.at("~torvane-7ffffff0-1234-1.tmp"));

    EXPECT_TRUE(platform::removeStaleTemporaryFiles(dir.root()).empty());

    EXPECT_TRUE(std::filesystem::is_symlink(dir.at("~torvane-7ffffff0-1234-0.tmp")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.at("~torvane-7ffffff0-1234-1.tmp")));
    EXPECT_EQ(testfolder::readText(target), "the player's");
}
#endif

// ------------------------------------------------------------ processes

TEST(ProcessIdentity, TheRunningProcessIsKnownByNumberAndStartTime)
{
    const platform::ProcessIdentity self = platform::currentProcess();
    EXPECT_NE(self.id, 0u);
    EXPECT_NE(self.startTime, 0u);
    EXPECT_EQ(platform::processWithId(self.id), self);
    EXPECT_TRUE(platform::processIsRunning(self));
    // A start time of 0 means unknown, so the number alone decides; a known start time has to
    // match as well, as the next line shows.
    EXPECT_TRUE(platform::processIsRunning({self.id, 0}));
    EXPECT_FALSE(platform::processIsRunning({self.id, self.startTime + 1}));
    EXPECT_FALSE(platform::processIsRunning({0, 0}));
    EXPECT_FALSE(platform::processIsRunning({0x7ffffff0, 0}));
}

#ifndef _WIN32
// A child that has ended is gone even before it is reaped.
TEST(ProcessIdentity, AnEndedChildIsNotRunningEvenUnreaped)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    // The child may already have ended by now, but its number cannot be reused before waitpid
    // below, so the lookup cannot hit a stranger.
    const platform::ProcessIdentity identity = platform::processWithId(static_cast<std::uint64_t>(child));
    // Until it is reaped the zombie keeps its number: wait for it to end.
    for (int i = 0; i < 600 && platform::processIsRunning(identity); ++i)
        platform::sleepMilliseconds(50);
    // The loop gives up after 600 waits of 50 ms, about 30 seconds, so a child still reported as
    // running fails here instead of hanging the test.
    EXPECT_FALSE(platform::processIsRunning(identity));
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // Reaping has removed the process entry, so this covers a number with no process behind it,
    // where the check before waitpid met a zombie.
    EXPECT_FALSE(platform::processIsRunning(identity));
}
#endif

} // namespace
