// The file layer against real temporary folders, with the Windows results on
// both sides.
#include "TestFolder.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <thread>

#ifndef _WIN32
#include "../../platform/posix/PosixPaths.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using testfolder::TempFolder;
using testfolder::native;
using testfolder::namesIn;
using testfolder::readText;
using testfolder::setReadOnly;

namespace {

// ------------------------------------------------------------------ masks

struct MaskCase {
    const char* name;
    const char* mask;
    // The expected answer for the whole name, not for a part of it.
    bool matches;
};

// Names the case in test listings, instead of its bytes.
void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name << " vs " << c.mask;
}

class MatchesMask : public testing::TestWithParam<MaskCase> {};

// Runs once for each MaskCase of the list below. The message quotes both strings, so blanks or odd
// bytes at their ends can be seen.
TEST_P(MatchesMask, MatchesLongNameIgnoringCase)
{
    const auto& c = GetParam();
    EXPECT_EQ(platform::matchesMask(c.name, c.mask), c.matches)
        << '"' << c.name << "\" against \"" << c.mask << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Names, MatchesMask,
    testing::Values(MaskCase{"etqwconfig.cfg", "*.cfg", true},
                    MaskCase{"AUTOEXEC.CFG", "*.cfg", true},
                    MaskCase{".cfg", "*.cfg", true},
                    MaskCase{"a.cfg.cfg", "*.cfg", true},
                    MaskCase{"c.cfgx", "*.cfg", false},
                    MaskCase{"a.cfg.bak", "*.cfg", false},
                    MaskCase{"cfg", "*.cfg", false},
                    MaskCase{"acfg", "*.cfg", false},
                    MaskCase{"noextension", "*.*", true},
                    MaskCase{".", "*.*", true},
                    MaskCase{"a.cfg", "?.cfg", true},
                    MaskCase{"ab.cfg", "?.cfg", false},
                    // '?' stands for one character, not one byte of UTF-8.
                    MaskCase{"\xC3\xA9.cfg", "?.cfg", true},
                    MaskCase{"\xE2\x82\xAC.cfg", "?.cfg", true},
                    MaskCase{"\xC3\xA9.cfg", "??.cfg", false},
                    MaskCase{"d\xC3\xA9mo.ndm", "d?mo.*", true}));

// ------------------------------------------------------------ enumeration

// A folder with names that catch the mask and attribute faults: a name that
// only a short-name match would take for "*.cfg", a folder named like a .cfg
// file, and a dot name (hidden on POSIX).
class FolderEnumerationTest : public testing::Test {
protected:
    // Builds the folder afresh for each test. The tests below add entries of their own, so the
    // expected lists hold only for what is created here.
    void SetUp() override
    {
        dir.file("a.cfg");
        dir.file("B.CFG");
        dir.file("c.cfgx");
        dir.file("longer name.cfgx");
        dir.file("notes.txt");
        dir.file(".dot.cfg");
        dir.folder("folder.cfg");
        setReadOnly(dir.file("locked.cfg"), true);
        // Whether a dot name is hidden depends on the system, so it is asked once here and the
        // expected results are built from the answer.
        dotIsHidden = testfolder::isHidden(dir.at(".dot.cfg"));
#ifndef _WIN32
        ASSERT_TRUE(dotIsHidden);
#endif
    }

    // Lists one folder into a set, failing the test if a name comes twice, which the set alone
    // would hide. As a side effect it notes the attributes of each entry in attributesByName,
    // which is not cleared between calls.
    std::set<std::string> names(const std::string& folder, const char* mask, unsigned attributes)
    {
        std::set<std::string> found;
        platform::FolderEnumeration entries(folder, mask, attributes);
        platform::DirEntry entry;
        while (entries.next(entry)) {
            // insert tells in second whether the name was new.
            EXPECT_TRUE(found.insert(entry.name).second) << entry.name << " came twice";
            attributesByName[entry.name] = entry.attributes;
        }
        return found;
    }

    TempFolder dir;
    bool dotIsHidden = false;
    std::map<std::string, unsigned> attributesByName;
};

TEST_F(FolderEnumerationTest, MasksAndAttributeBitsSelectEntries)
{
    using Names = std::set<std::string>;
    struct Case {
        const char* mask;
        unsigned attributes;
        Names expected;
    };
    // What the dot file adds to a listing that does not ask for hidden entries: nothing where it
    // is hidden, its name elsewhere.
    const Names dotCfg = dotIsHidden ? Names{} : Names{".dot.cfg"};
    // Joins two sets of names. The first is taken by value, so it can be extended and returned.
    auto with = [](Names names, const Names& more) {
        names.insert(more.begin(), more.end());
        return names;
    };
    // With no attribute bits a listing leaves out folders and hidden entries, but still gives the
    // read-only locked.cfg. Directory adds folders without hiding the plain files, and Hidden adds
    // the dot name but not the folder. The entries "." and ".." appear only under "*.*".
    const Case cases[] = {
        {"*.cfg", 63, {"a.cfg", "B.CFG", ".dot.cfg", "folder.cfg", "locked.cfg"}},
        {"*.cfg", 22, {"a.cfg", "B.CFG", ".dot.cfg", "folder.cfg", "locked.cfg"}},
        {"*.cfg", 0, with({"a.cfg", "B.CFG", "locked.cfg"}, dotCfg)},
        {"*.cfg", platform::Directory, with({"a.cfg", "B.CFG", "folder.cfg", "locked.cfg"}, dotCfg)},
        {"*.cfg", platform::Hidden, {"a.cfg", "B.CFG", ".dot.cfg", "locked.cfg"}},
        {"*.*", 63,
         {".", "..", "a.cfg", "B.CFG", "c.cfgx", "longer name.cfgx", "notes.txt", ".dot.cfg",
          "folder.cfg", "locked.cfg"}},
        {"?.cfg", 0, {"a.cfg", "B.CFG"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(dir.root(), c.mask, c.attributes), c.expected)
            << "mask " << c.mask << ", attributes " << c.attributes;
    }
}

TEST_F(FolderEnumerationTest, ReportsAttributeBitsOfEachEntry)
{
    // Called only to fill attributesByName; the returned set is not needed.
    names(dir.root(), "*.*", 63);
    // The map gives 0 for a name that was not listed, so the lines expecting a set bit also prove
    // that the entry was found.
    EXPECT_TRUE(attributesByName["folder.cfg"] & platform::Directory);
    EXPECT_TRUE(attributesByName["locked.cfg"] & platform::ReadOnly);
    EXPECT_FALSE(attributesByName["a.cfg"] & (platform::ReadOnly | platform::Directory));
    EXPECT_EQ((attributesByName[".dot.cfg"] & platform::Hidden) != 0, dotIsHidden);
}

// What each entry is: what a walk hands to a copy must be a regular file.
TEST_F(FolderEnumerationTest, TellsFilesFoldersAndOtherEntriesApart)
{
    // The expected kinds. On POSIX it starts with the entries that Windows lacks; the ones common
    // to both are added afterwards.
    std::map<std::string, platform::EntryKind> kinds;
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(dir.at("pipe.cfg").c_str(), 0644), 0);
    // A link is judged by what it leads to: the one to a.cfg counts as a file, the one to
    // folder.cfg as a folder, and the one to nothing as neither.
    std::filesystem::create_symlink("nowhere", dir.at("dangling.cfg"));
    std::filesystem::create_symlink("a.cfg", dir.at("tofile.cfg"));
    std::filesystem::create_symlink("folder.cfg", dir.at("tofolder"));
    kinds = {{"pipe.cfg", platform::EntryKind::Other},
             {"dangling.cfg", platform::EntryKind::Other},
             {"tofile.cfg", platform::EntryKind::File},
             {"tofolder", platform::EntryKind::Folder}};
#endif
    // insert adds to the map without dropping the POSIX entries already in it.
    kinds.insert({{"a.cfg", platform::EntryKind::File},
                  {"locked.cfg", platform::EntryKind::File},
                  {"folder.cfg", platform::EntryKind::Folder}});
    platform::FolderEnumeration entries(dir.root(), "*.*", 63);
    platform::DirEntry entry;
    std::map<std::string, platform::EntryKind> found;
    while (entries.next(entry))
        found[entry.name] = entry.kind;
    // Only the names in kinds are checked, so "." and the other files do not matter. The value -1
    // marks a name that the listing did not give.
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(found.count(name) ? static_cast<int>(found[name]) : -1, static_cast<int>(kind)) << name;
}

TEST_F(FolderEnumerationTest, FolderGivenWithTrailingSeparatorOrOtherCase)
{
    EXPECT_EQ(names(dir.root() + platform::kSep, "*.cfg", 0).count("a.cfg"), 1u);
    // Created as Base and asked for as BASE, with the mask in capitals too, so both the folder
    // lookup and the mask must ignore letter case.
    dir.file("Base/x.cfg");
    EXPECT_EQ(names(dir.at("BASE"), "*.CFG", 0), std::set<std::string>{"x.cfg"});
}

TEST_F(FolderEnumerationTest, MissingFolderGivesNothing)
{
    EXPECT_TRUE(names(dir.at("missing"), "*.*", 63).empty());
    // A file given in place of a folder counts as empty, just like a missing folder: the loop
    // simply gets no entry.
    EXPECT_TRUE(names(dir.at("a.cfg"), "*.*", 63).empty());
}

// ------------------------------------------------------- identities

// A walk knows a folder by its identity: every path to one folder gives the
// same, another folder or file another, and a link to a folder is told
// apart from the folder by the enumeration.
TEST(FileIdentity, NamesTheRealFolderWhateverThePath)
{
    TempFolder dir;
    const std::string file = dir.file("Base/x.cfg");
    dir.folder("Base/sub");
    const auto base = platform::fileIdentity(dir.at("Base"));
    ASSERT_TRUE(base.has_value());
    // A trailing separator, other letter case and a detour through ".." are three spellings of one
    // folder. Code that remembers visited folders by path would take them for four different
    // places.
    for (const std::string& samePlace :
         {dir.at("Base") + platform::kSep, dir.at("BASE"), dir.at("Base/sub/..")})
        EXPECT_EQ(platform::fileIdentity(samePlace), base) << samePlace;
    // The folder inside, the file inside and the folder above must each differ from Base.
    for (const std::string& otherPlace : {dir.at("Base/sub"), file, dir.root()})
        EXPECT_NE(platform::fileIdentity(otherPlace), base) << otherPlace;
    EXPECT_EQ(platform::fileIdentity(dir.at("missing")), std::nullopt);

    // By now the checks that need no link have run, so skipping loses only the part about links.
    if (!dir.folderLink("link", dir.at("Base")))
        GTEST_SKIP() << "this system makes no links to folders (Wine may not)";
    // The identity follows the link, so it cannot tell the link from its folder; the link field of
    // the enumeration does that.
    EXPECT_EQ(platform::fileIdentity(dir.at("link")), base);
    platform::FolderEnumeration entries(dir.root(), "*.*", 63);
    platform::DirEntry entry;
    std::map<std::string, bool> linkByName;
    while (entries.next(entry))
        if (entry.name != "." && entry.name != "..")
            linkByName[entry.name] = entry.link;
    EXPECT_EQ(linkByName, (std::map<std::string, bool>{{"Base", false}, {"link", true}}));
}

// ------------------------------------------------------- simple queries

TEST(FileQueries, ExistsAttributesAndReadOnly)
{
    TempFolder dir;
    const std::string file = dir.file("Base/Etqwconfig.cfg");
    const std::string locked = dir.file("locked.cfg");
    setReadOnly(locked, true);

    EXPECT_TRUE(platform::fileExists(file));
    // Both the folder and the file name are in the wrong letter case here.
    EXPECT_TRUE(platform::fileExists(dir.at("base/ETQWCONFIG.CFG")));
    // The two queries exclude each other: a folder is no file, and a file is no folder.
    EXPECT_FALSE(platform::fileExists(dir.at("Base")));
    EXPECT_FALSE(platform::fileExists(dir.at("missing.cfg")));
    EXPECT_TRUE(platform::directoryExists(dir.at("bAsE")));
    EXPECT_TRUE(platform::directoryExists(dir.at("Base") + platform::kSep));
    EXPECT_FALSE(platform::directoryExists(file));

    // The value -1 has every bit set, so a caller must compare with -1 before testing a single
    // bit, or a missing file would look like a folder.
    EXPECT_EQ(platform::fileAttributes(dir.at("missing.cfg")), -1);
    EXPECT_TRUE(platform::fileAttributes(dir.at("Base")) & platform::Directory);
    EXPECT_FALSE(platform::fileAttributes(file) & (platform::Directory | platform::ReadOnly));
    EXPECT_TRUE(platform::isReadOnly(locked));
    EXPECT_FALSE(platform::isReadOnly(file));
    // A missing file must not count as read-only, although its attribute value of -1 contains that
    // bit.
    EXPECT_FALSE(platform::isReadOnly(dir.at("missing.cfg")));
}

// The bytes the user may write, as the standard library counts them
// (give or take what other programs write meanwhile): not the free bytes
// that the system keeps for itself.
TEST(FreeDiskSpace, IsWhatTheUserMayWriteOnTheFoldersDisk)
{
    TempFolder dir;
    const std::string folder = dir.folder("Demos");
    const auto expected = static_cast<double>(std::filesystem::space(testfolder::fsPath(folder)).available);
    // The allowed difference is 256 MiB, or 268,435,456 bytes, either way, because the two
    // readings are taken at different moments.
    constexpr double kOthersWrites = 256.0 * 1024 * 1024;
    for (const std::string& path : {folder, folder + platform::kSep, dir.at("demos")}) {
        SCOPED_TRACE(path);
        const std::optional<std::uint64_t> free = platform::freeDiskSpace(path);
        // Ends the test on an empty result, since the next line reads the value.
        ASSERT_TRUE(free);
        EXPECT_NEAR(static_cast<double>(*free), expected, kOthersWrites);
    }
    // A path whose folder does not exist gives no value, rather than that of the nearest folder
    // above it.
    EXPECT_FALSE(platform::freeDiskSpace(dir.at("missing/demos")));
}

#ifndef _WIN32
TEST(ResolveCase, SpellsExistingPartsAsOnDiskAndKeepsTheRest)
{
    TempFolder dir;
    dir.file("base/etqwconfig.cfg");
    // Two folders that differ only in letter case, which lets the cases below show that an exact
    // match is taken before a similar one.
    dir.folder("Both/inner");
    dir.folder("both");
    struct Case {
        const char* given;
        const char* expected;
    };
    // The path is resolved part by part. In "Base/NewMod/demos" the first part is respelled as
    // base, NewMod is not found, and from there on the text stays as given. Trailing and doubled
    // separators are kept as well.
    const Case cases[] = {
        {"BASE/ETQWConfig.CFG", "base/etqwconfig.cfg"},
        {"Base/", "base/"},
        {"Base/NewMod/demos", "base/NewMod/demos"},
        {"Missing/Base", "Missing/Base"},
        {"Both/inner", "Both/inner"},  // the exact spelling wins
        {"both", "both"},
        {"base//etqwconfig.cfg", "base//etqwconfig.cfg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::posix::resolveCase(dir.at(c.given)), dir.at(c.expected)) << c.given;
    // Resolving a path only works out its spelling and must not create the missing folder.
    EXPECT_FALSE(testfolder::exists(dir.at("base/NewMod")));
}
#endif

// ------------------------------------------------------------------ copy

TEST(CopyFile, CreatesOrReplacesTheTargetWhole)
{
    TempFolder dir;
    const std::string source = dir.file("src/a.cfg", "short");
    // Only a path so far. Its folder comes into being with old.cfg on the next line, and copyFile
    // has to create the file itself.
    const std::string fresh = dir.at("dst/new.cfg");
    // Longer than the new content, so a copy that wrote over it without cutting it off would leave
    // a tail behind "short".
    const std::string existing = dir.file("dst/old.cfg", "a much longer previous content");
    const std::string readOnlySource = dir.file("src/locked.cfg", "locked");
    setReadOnly(readOnlySource, true);

    EXPECT_TRUE(platform::copyFile(source, fresh));
    EXPECT_EQ(readText(fresh), "short");
    EXPECT_TRUE(platform::copyFile(source, existing));
    EXPECT_EQ(readText(existing), "short");
    // The folder's name in another letter case still names it.
    EXPECT_TRUE(platform::copyFile(dir.at("SRC/A.CFG"), dir.at("DST/other.cfg")));
    // A read-only source can still be read, so the flag must not stop the copy.
    EXPECT_TRUE(platform::copyFile(readOnlySource, dir.at("dst/fromlocked.cfg")));
    EXPECT_EQ(readText(dir.at("dst/fromlocked.cfg")), "locked");

    // Nothing but the targets is left beside them.
    EXPECT_EQ(namesIn(dir.at("dst")),
              (std::vector<std::string>{"fromlocked.cfg", "new.cfg", "old.cfg", "other.cfg"}));
}

// Each case must fail by its return value, and the checks after the loop then show that no target,
// folder or temporary file came of it.
TEST(CopyFile, FailsWithoutTouchingAnything)
{
    TempFolder dir;
    const std::string source = dir.file("src/a.cfg", "new");
    const std::string locked = dir.file("dst/locked.cfg", "kept");
    setReadOnly(locked, true);
    dir.folder("dst/folder.cfg");

    struct Case {
        const char* why;
        std::string source;
        std::string target;
    };
    // The first three cases lack a usable source or a place to write; the last two have a target
    // that must not be replaced.
    const Case cases[] = {
        {"missing source", dir.at("src/missing.cfg"), dir.at("dst/x.cfg")},
        {"source is a folder", dir.at("src"), dir.at("dst/x.cfg")},
        {"missing target folder", source, dir.at("gone/x.cfg")},
        {"read-only target", source, locked},
        {"target is a folder", source, dir.at("dst/folder.cfg")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(platform::copyFile(c.source, c.target)) << c.why;

    EXPECT_EQ(readText(locked), "kept");
    // Checks the flag too: a copy that lifted it in order to write, and then gave up, would be
    // noticed here.
    EXPECT_TRUE(platform::isReadOnly(locked));
    // A missing target folder is not created by a copy; forceDirectories is the call for that.
    EXPECT_FALSE(testfolder::exists(dir.at("gone")));
    EXPECT_EQ(namesIn(dir.at("dst")), (std::vector<std::string>{"folder.cfg", "locked.cfg"}));
}

#ifndef _WIN32
// Opening a FIFO for reading waits for a writer: a copy must refuse it
// without opening it, and never block.
TEST(CopyFile, RefusesAFifoWithoutWaitingForAWriter)
{
    TempFolder dir;
    const std::string fifo = dir.at("pipe.cfg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    EXPECT_FALSE(platform::copyFile(fifo, dir.at("copy.cfg")));
    // The same FIFO under another letter case, so the check must be made on the entry finally
    // found and not only on the path as given.
    EXPECT_FALSE(platform::copyFile(dir.at("PIPE.CFG"), dir.at("copy.cfg")));
    EXPECT_EQ(namesIn(dir.root()), std::vector<std::string>{"pipe.cfg"});
}

// A write that fails half-way (here: the file size limit, as a full disk
// would) must leave the old target whole and no temporary file behind.
TEST(CopyFile, FailedWriteLeavesTheOldTargetWhole)
{
    TempFolder dir;
    // Written before the limit is lowered, since 256 KiB would not fit under it either.
    const std::string source = dir.file("big.cfg", std::string(256 * 1024, 'n'));
    const std::string target = dir.file("live/etqwconfig.cfg", "the player's settings");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered to 64 KiB, so a quarter of the source fits before writing
    // fails. The hard limit stays, which lets the process raise the soft one again without special
    // rights.
    small.rlim_cur = 64 * 1024;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that copyFile can handle, so it must be set before the limit.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept for later, so that the limit and the signal handler are restored before
    // any check is made.
    const bool copied = platform::copyFile(source, target);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(copied);
    EXPECT_EQ(readText(target), "the player's settings");
    // One name in the folder means that the partly written data was cleaned up.
    EXPECT_EQ(namesIn(dir.at("live")), std::vector<std::string>{"etqwconfig.cfg"});
}
#endif

// ------------------------------------------------------ delete and folders

TEST(DeleteFile, DeletesOnlyAWritableFile)
{
    TempFolder dir;
    const std::string file = dir.file("a.cfg");
    const std::string locked = dir.file("locked.cfg");
    setReadOnly(locked, true);
    dir.folder("folder");

    EXPECT_TRUE(platform::deleteFile(file));
    EXPECT_FALSE(testfolder::exists(file));
    // Deleting a file that is already gone counts as a failure, not as success.
    EXPECT_FALSE(platform::deleteFile(file));
    // A read-only file is refused on every system. POSIX itself would allow it, as deleting there
    // depends on the rights to the folder.
    EXPECT_FALSE(platform::deleteFile(locked));
    EXPECT_TRUE(testfolder::exists(locked));
    EXPECT_FALSE(platform::deleteFile(dir.at("folder")));
    EXPECT_TRUE(testfolder::exists(dir.at("folder")));
}

TEST(Folders, CreateOneOrForceAWholePath)
{
    TempFolder dir;
    EXPECT_TRUE(platform::createDirectory(dir.at("one")));
    // createDirectory fails if the folder is already there, while forceDirectories below succeeds,
    // as its aim is only that the path exists.
    EXPECT_FALSE(platform::createDirectory(dir.at("one")));
    EXPECT_FALSE(platform::createDirectory(dir.at("missing/two")));
    EXPECT_FALSE(testfolder::exists(dir.at("missing")));

    EXPECT_TRUE(platform::forceDirectories(dir.at("a/b/c") + platform::kSep));
    EXPECT_TRUE(platform::directoryExists(dir.at("a/b/c")));
    EXPECT_TRUE(platform::forceDirectories(dir.at("a/b")));
    // Existing parts in another letter case are reused, not doubled.
    EXPECT_TRUE(platform::forceDirectories(dir.at("A/B/d")));
    EXPECT_EQ(namesIn(dir.at("a/b")), (std::vector<std::string>{"c", "d"}));
    // A single "a" shows that "A/B/d" was created inside the existing folders.
    EXPECT_EQ(namesIn(dir.root()), (std::vector<std::string>{"a", "one"}));

    dir.file("file");
    // A file stands where a folder would be needed, so the path cannot be completed.
    EXPECT_FALSE(platform::forceDirectories(dir.at("file/sub")));
}

// ------------------------------------------------------ exclusive creation

TEST(PublishNewFile, CreatesOnlyWhereNothingIsAndNeverHalfWritten)
{
    TempFolder dir;
    const std::string path = dir.at("claim.txt");

    EXPECT_EQ(platform::publishNewFile(path, "first\n"), platform::PublishResult::Published);
    EXPECT_EQ(platform::publishNewFile(path, "second\n"), platform::PublishResult::Exists);
    EXPECT_EQ(readText(path), "first\n");
    dir.folder("folder.txt");
    // A folder of that name blocks the new file just as a file does, and gives Exists and not
    // Failed.
    EXPECT_EQ(platform::publishNewFile(dir.at("folder.txt"), "x"), platform::PublishResult::Exists);
    // Failed is for a file that could not be created at all, here for want of its folder.
    EXPECT_EQ(platform::publishNewFile(dir.at("missing/claim.txt"), "x"), platform::PublishResult::Failed);
    // Only the files themselves: no temporary file is left beside them.
    EXPECT_EQ(namesIn(dir.root()), (std::vector<std::string>{"claim.txt", "folder.txt"}));
}

// Several claimants at the same moment, again and again: each time exactly
// one of them gets the file, and the file holds that one's content.
TEST(PublishNewFile, OfClaimantsRacingExactlyOneWins)
{
    TempFolder dir;
    const std::string path = dir.at("claim.txt");
    constexpr int kClaimants = 4;
    // One race may happen to run in sequence and prove nothing, so it is repeated 50 times.
    for (int round = 0; round < 50; ++round) {
        // Holds the threads back until all of them have been started, so that their calls fall
        // close together.
        std::atomic<bool> go{false};
        std::atomic<int> winners{0};
        std::atomic<int> winner{-1};
        std::vector<std::thread> claimants;
        for (int i = 0; i < kClaimants; ++i) {
            // The number i is copied, because the loop goes on changing it. The rest is taken by
            // reference, which holds because every thread is joined before the round ends.
            claimants.emplace_back([&, i] {
                while (!go)
                    std::this_thread::yield();
                const auto result = platform::publishNewFile(path, "claimant " + std::to_string(i));
                // Losing the race must be reported as Exists; Failed would mean that the claimants
                // disturbed each other.
                EXPECT_NE(result, platform::PublishResult::Failed);
                if (result == platform::PublishResult::Published) {
                    ++winners;
                    winner = i;
                }
            });
        }
        go = true;
        for (std::thread& claimant : claimants)
            claimant.join();
        // Checked before the content, because winner names the right thread only if exactly one
        // thread has set it.
        ASSERT_EQ(winners, 1) << "round " << round;
        EXPECT_EQ(readText(path), "claimant " + std::to_string(winner.load()));
        // Frees the path for the next round. If it stayed, every later claimant would get Exists
        // and no round could have a winner.
        ASSERT_TRUE(platform::deleteFile(path));
    }
    EXPECT_TRUE(namesIn(dir.root()).empty());
}

// A move gives an entry (a file, a folder, a link to nothing) another name in
// one step, and never replaces what bears the new name: both then stay.
TEST(MoveEntry, MovesAnyEntryAndNeverReplaces)
{
    TempFolder dir;
    const std::string file = dir.file("a.cfg", "mine");
    const std::string folder = dir.folder("folder");
    dir.file("folder/inside.cfg", "inside");
    const std::string taken = dir.file("taken.cfg", "already there");

    // Both files are read again after the refusal, as neither side may have changed.
    EXPECT_EQ(platform::moveEntry(file, taken), platform::RenameResult::Exists);
    EXPECT_EQ(readText(file), "mine");
    EXPECT_EQ(readText(taken), "already there");
    EXPECT_EQ(platform::moveEntry(dir.at("missing.cfg"), dir.at("b.cfg")), platform::RenameResult::Failed);
    EXPECT_EQ(platform::moveEntry(file, dir.at("no folder/b.cfg")), platform::RenameResult::Failed);

    ASSERT_EQ(platform::moveEntry(file, dir.at("b.cfg")), platform::RenameResult::Renamed);
    EXPECT_EQ(readText(dir.at("b.cfg")), "mine");
    EXPECT_FALSE(platform::entryExists(file));
    // The folder moves with its content, which is read through the new path afterwards.
    ASSERT_EQ(platform::moveEntry(folder, dir.at("moved")), platform::RenameResult::Renamed);
    EXPECT_EQ(readText(dir.at(native("moved/inside.cfg"))), "inside");
    // The rule holds across kinds as well: a folder does not replace a file.
    EXPECT_EQ(platform::moveEntry(dir.at("moved"), taken), platform::RenameResult::Exists);
#ifndef _WIN32
    // A link to nothing tells the two queries apart: entryExists sees the link itself, while
    // fileExists looks for the file behind it. The move must therefore rename the link without
    // needing its target.
    std::filesystem::create_symlink("nowhere", testfolder::fsPath(dir.at("dangling")));
    EXPECT_TRUE(platform::entryExists(dir.at("dangling")));
    EXPECT_FALSE(platform::fileExists(dir.at("dangling")));
    ASSERT_EQ(platform::moveEntry(dir.at("dangling"), dir.at("dangling.aside")), platform::RenameResult::Renamed);
    EXPECT_FALSE(platform::entryExists(dir.at("dangling")));
    EXPECT_TRUE(platform::entryExists(dir.at("dangling.aside")));
#endif
}

TEST(LastWriteSeconds, GivesTheTimeOfTheLastWrite)
{
    TempFolder dir;
    const std::string file = dir.file("a.cfg", "x");
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t written = platform::lastWriteSeconds(file);
    // Allows five seconds for the time between the two readings and for the rounding of file
    // times.
    EXPECT_LE(std::abs(written - before), 5);
    // Shifts the file's own time by exactly one hour, so the expected value is 3600 seconds less
    // whatever the clock shows and with no tolerance.
    std::filesystem::last_write_time(testfolder::fsPath(file),
                                     std::filesystem::last_write_time(testfolder::fsPath(file)) -
                                         std::chrono::hours(1));
    EXPECT_EQ(platform::lastWriteSeconds(file), written - 3600);
    // The value -1 stands for a file that is not there, so it must be tested before times are
    // compared; it would otherwise pass for a very old file.
    EXPECT_EQ(platform::lastWriteSeconds(dir.at("missing.cfg")), -1);
}

} // namespace
