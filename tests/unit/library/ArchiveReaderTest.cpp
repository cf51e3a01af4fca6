// Demos read inside archives: listed, scanned and fingerprinted exactly as the
// same files on disk, extracted byte for byte, and every bad archive turned
// into a reason without a crash or a byte written. The archives are made
// here with libarchive's own writer.
#include "ArchiveSupport.h"
#include "LibraryFixture.h"

#include <ArchiveReader.h>
#include <DemoScanner.h>
#include <Fingerprint.h>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using library::ArchiveEntry;
using library::ArchiveLimits;
using library::ArchiveScan;
using librarytest::archiveBytes;
using librarytest::archiveRecipes;
using librarytest::bigDemo;
using librarytest::kMtime;
using librarytest::Member;
using librarytest::Recipe;
using librarytest::singleFileRecipes;
namespace reason = library::archivereason;

// ---------------------------------------------------------------- demos

std::string zeros(std::size_t size)
{
    return std::string(size, '\0');
}

// What the library takes from a demo file on disk.
struct OnDisk {
    logic::DemoScan scan;
    std::string fingerprint;
};

OnDisk onDisk(const std::string& path)
{
    library::FingerprintBuilder fingerprint;
    OnDisk result;
    result.scan = logic::scanDemo(path, &fingerprint);
    result.fingerprint = fingerprint.finish();
    return result;
}

// Takes every byte given, to compare with what was written.
class Collect : public logic::ByteSink {
public:
    void add(const unsigned char* data, std::size_t size) override
    {
        bytes.append(reinterpret_cast<const char*>(data), size);
    }
    std::string bytes;
};

const library::ScannedEntry* entryAt(const ArchiveScan& scan, const std::string& path)
{
    for (const auto& scanned : scan.entries)
        if (scanned.entry.path == path)
            return &scanned;
    return nullptr;
}

std::vector<std::string> pathsOf(const ArchiveScan& scan)
{
    std::vector<std::string> paths;
    for (const auto& scanned : scan.entries)
        paths.push_back(scanned.entry.path);
    return paths;
}

bool isValidUtf8(const std::string& text)
{
    char32_t codePoint = 0;
    for (std::size_t at = 0, length = 0; at < text.size(); at += length)
        if ((length = platform::utf8Sequence(text, at, codePoint)) == 0)
            return false;
    return true;
}

// Every file below a folder, relative with '/', sorted.
std::vector<std::string> filesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(platform::fsPath(folder)))
        if (!item.is_directory())
            files.push_back(platform::utf8Of(item.path().lexically_relative(platform::fsPath(folder)).generic_u8string()));
    std::sort(files.begin(), files.end());
    return files;
}

class ArchiveReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is this test's own: made for it, empty.
        ASSERT_TRUE(testfolder::exists(temp.root()));
        ASSERT_TRUE(testfolder::namesIn(temp.root()).empty());
    }

    // The demos every archive holds, at several depths, beside a file that
    // is no demo.
    const std::vector<Member> demos{
        {"top.ndm", librarytest::demoText("ETQW 1.2 maps/valley")},
        {"notes.txt", "not a demo"},
        {"clan/finale/Big.NDM", bigDemo(300 * 1024 + 7, "ark")},
        {"clan/empty.ndm", ""},
    };

    // The demos above written as files, to be scanned where they lie.
    std::string writeOnDisk(const std::vector<Member>& members)
    {
        const std::string folder = temp.folder("on-disk");
        for (const Member& member : members)
            temp.file("on-disk/" + member.path, member.content);
        return folder;
    }

    std::string archiveFile(const std::string& name, const std::string& bytes)
    {
        return temp.file("archives/" + name, bytes);
    }

    testfolder::TempFolder temp;
};

// ---------------------------------------------------------------- names

TEST(ArchiveNames, DemosAndArchivesByTheirSuffix)
{
    struct Case {
        const char* name;
        bool demo;
        bool archive;
    };
    const Case cases[] = {
        {"finale.ndm", true, false},   {"FINALE.NDM", true, false},  {"finale.ndm.gz", false, true},
        {"old.ZIP", false, true},      {"old.7z", false, true},       {"old.rar", false, true},
        {"old.tar", false, true},      {"old.tar.gz", false, true},  {"old.tgz", false, true},
        {"old.tar.bz2", false, true},  {"old.tbz2", false, true},    {"old.tar.xz", false, true},
        {"old.txz", false, true},      {"old.tar.zst", false, true}, {"old.ndm.zst", false, true},
        {"finale.ndmx", false, false}, {"ndm", false, false},        {"notes.txt", false, false},
        {"zip", false, false},         {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(library::isDemoName(c.name), c.demo) << c.name;
        EXPECT_EQ(library::isArchiveName(c.name), c.archive) << c.name;
    }
}

// ---------------------------------------------------------------- reading

// Whatever the format and whatever the file is called, the demos are found
// at any depth and read as the same files on disk: same scan, same
// fingerprint.
TEST_F(ArchiveReaderTest, EveryFormatListsAndScansItsDemosAsOnDisk)
{
    const std::string disk = writeOnDisk(demos);
    for (const Recipe& recipe : archiveRecipes()) {
        SCOPED_TRACE(recipe.label);
        // A name that says nothing of the format: the content tells it.
        const std::string path = archiveFile(std::string(recipe.format) + ".bin", archiveBytes(recipe, demos));
        const ArchiveScan scan = library::scanArchive(path);
        EXPECT_EQ(scan.error, "");
        EXPECT_EQ(pathsOf(scan), (std::vector<std::string>{"top.ndm", "clan/finale/Big.NDM", "clan/empty.ndm"}));
        for (const Member& member : demos) {
            if (!library::isDemoName(member.path))
                continue;
            SCOPED_TRACE(member.path);
            const library::ScannedEntry* scanned = entryAt(scan, member.path);
            ASSERT_NE(scanned, nullptr);
            const OnDisk expected = onDisk(disk + platform::kSep + testfolder::native(member.path));
            EXPECT_EQ(scanned->read.unreadable, "");
            EXPECT_EQ(scanned->read.scan, expected.scan);
            EXPECT_EQ(scanned->read.fingerprint, expected.fingerprint);
            EXPECT_EQ(scanned->read.fingerprint, library::fingerprintOf(member.content));
            EXPECT_EQ(scanned->entry.name, std::filesystem::path(member.path).filename().string());
            EXPECT_EQ(scanned->entry.size, member.content.size());
            EXPECT_EQ(scanned->entry.modified, kMtime);
        }
        const library::ScannedEntry* big = entryAt(scan, "clan/finale/Big.NDM");
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(big->read.scan.version, "1.4");
        EXPECT_EQ(big->read.scan.mod, "pigmod");
        EXPECT_EQ(big->read.scan.mapNames(), " The Ark");
    }
}

// A single compressed demo holds one entry named after the file without its
// compression suffix, read as the demo on disk.
TEST_F(ArchiveReaderTest, SingleCompressedDemoIsOneEntryNamedWithoutTheSuffix)
{
    const std::string content = bigDemo(200 * 1024, "quarry");
    const OnDisk expected = onDisk(temp.file("plain.ndm", content));
    for (const Recipe& recipe : singleFileRecipes()) {
        SCOPED_TRACE(recipe.label);
        const std::string path = archiveFile(std::string("finale") + recipe.suffix,
                                             archiveBytes(recipe, {{"data", content}}));
        const ArchiveScan scan = library::scanArchive(path);
        EXPECT_EQ(scan.error, "");
        ASSERT_EQ(pathsOf(scan), std::vector<std::string>{"finale.ndm"});
        const library::ScannedEntry& only = scan.entries.front();
        EXPECT_EQ(only.entry.name, "finale.ndm");
        EXPECT_EQ(only.entry.size, std::nullopt);
        EXPECT_EQ(only.read.unreadable, "");
        EXPECT_EQ(only.read.scan, expected.scan);
        EXPECT_EQ(only.read.fingerprint, expected.fingerprint);
    }
}

TEST_F(ArchiveReaderTest, WhatIsNoArchiveGivesOneLineAndNoEntry)
{
    struct Case {
        const char* label;
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a plain demo named as a compressed one", "plain.ndm.gz", librarytest::demoText("ETQW 1.4")},
        {"an empty file", "empty.zip", ""},
        {"a text", "notes.7z", "just some words, no archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ArchiveScan scan = library::scanArchive(archiveFile(c.name, c.bytes));
        EXPECT_TRUE(scan.entries.empty());
        EXPECT_NE(scan.error, "");
        EXPECT_EQ(scan.failure, library::ArchiveFailure::NotArchive);
    }
    const ArchiveScan missing = library::scanArchive(temp.at("missing.zip"));
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_NE(missing.error.find("archive impossible à ouvrir"), std::string::npos) << missing.error;
    EXPECT_EQ(missing.failure, library::ArchiveFailure::File);
}

// The entry's bytes are handed on in pieces as they come, however the
// archive cuts them, and read() tells the current entry only.
TEST_F(ArchiveReaderTest, ReadGivesTheCurrentEntrysBytesOnce)
{
    const std::string path = archiveFile("two.tar.xz", archiveBytes(archiveRecipes()[7], demos));
    library::ArchiveReader reader;
    ASSERT_TRUE(reader.open(path));
    ArchiveEntry entry;
    ASSERT_TRUE(reader.next(entry));
    ASSERT_TRUE(reader.next(entry)); // the first demo left unread
    ASSERT_EQ(entry.path, "clan/finale/Big.NDM");
    Collect collect;
    EXPECT_EQ(reader.read(collect), "");
    EXPECT_EQ(collect.bytes, demos[2].content);
    Collect again;
    EXPECT_NE(reader.read(again), "");
    EXPECT_EQ(again.bytes, "");
    ASSERT_TRUE(reader.next(entry));
    EXPECT_EQ(entry.path, "clan/empty.ndm");
    EXPECT_FALSE(reader.next(entry));
    EXPECT_EQ(reader.error(), "");
}

// ---------------------------------------------------------------- what is not read

// Inside a tar: archives, links, folders and devices named like demos are
// listed with the reason they are not read, and the demos after them are.
TEST_F(ArchiveReaderTest, NestedArchivesLinksFoldersAndDevicesAreListedNotRead)
{
    const std::string zip = archiveBytes(archiveRecipes()[0], demos);
    const std::vector<Member> members{
        {"inner.zip", zip},
        {"deep/old.ndm.gz", "not even gzip"},
        {"deep/old.tar.gz", "x"},
        {"folder.ndm", "", AE_IFDIR},
        {"symbolic.ndm", "", AE_IFLNK, "../../../etc/passwd"},
        {"real.ndm", librarytest::demoText("ETQW 1.3")},
        {"hard.ndm", "", AE_IFREG, "real.ndm", true},
        {"device.ndm", "", AE_IFCHR},
        {"fifo.ndm", "", AE_IFIFO},
        {"last.ndm", librarytest::demoText("maps/sewer")},
    };
    const std::map<std::string, std::string> expected{
        {"inner.zip", reason::kNestedArchive}, {"deep/old.ndm.gz", reason::kNestedArchive},
        {"deep/old.tar.gz", reason::kNestedArchive}, {"folder.ndm", reason::kFolder},
        {"symbolic.ndm", reason::kLink}, {"real.ndm", ""}, {"hard.ndm", reason::kLink},
        {"device.ndm", reason::kSpecial}, {"fifo.ndm", reason::kSpecial}, {"last.ndm", ""},
    };
    for (const Recipe& recipe : {archiveRecipes()[4], archiveRecipes()[5]}) {
        SCOPED_TRACE(recipe.label);
        const ArchiveScan scan = library::scanArchive(archiveFile("mixed.tar", archiveBytes(recipe, members)));
        EXPECT_EQ(scan.error, "");
        std::map<std::string, std::string> reasons;
        for (const auto& scanned : scan.entries)
            reasons[scanned.entry.path] = scanned.read.unreadable;
        // A folder's name ends in a separator in the archive.
        if (reasons.count("folder.ndm/")) {
            reasons["folder.ndm"] = reasons["folder.ndm/"];
            reasons.erase("folder.ndm/");
        }
        EXPECT_EQ(reasons, expected);
        EXPECT_EQ(entryAt(scan, "last.ndm")->read.fingerprint, library::fingerprintOf(members.back().content));
        EXPECT_EQ(entryAt(scan, "inner.zip")->read.fingerprint, "");
    }
}

// A zip encrypted with a password: every entry is listed, none is read.
TEST_F(ArchiveReaderTest, PasswordProtectedEntriesAreListedNotRead)
{
    const Recipe* encrypted = librarytest::zipcryptRecipe();
    if (!encrypted)
        GTEST_SKIP() << "this libarchive writes no encrypted zip (zip:encryption=zipcrypt refused)";
    const ArchiveScan scan = library::scanArchive(archiveFile("locked.zip", archiveBytes(*encrypted, demos, "secret")));
    ASSERT_EQ(pathsOf(scan), (std::vector<std::string>{"top.ndm", "clan/finale/Big.NDM", "clan/empty.ndm"}));
    // An empty entry has no bytes to encrypt.
    for (const auto& scanned : scan.entries) {
        const bool empty = scanned.entry.path == "clan/empty.ndm";
        EXPECT_EQ(scanned.read.unreadable, empty ? "" : reason::kPassword) << scanned.entry.path;
        EXPECT_EQ(scanned.read.fingerprint, empty ? library::fingerprintOf("") : "");
    }
}

// Names are shown as they are, in valid UTF-8, and never taken as a path:
// reading and extracting them writes nothing anywhere but the target.
TEST_F(ArchiveReaderTest, BadNamesAreDisplayNamesOnly)
{
    struct Case {
        std::string stored;
        std::string shown;
        std::string name;
    };
#ifdef _WIN32
    // Windows reads a name that is not UTF-8 in the system's code page.
    const std::string latin1Shown = "caf\xc3\xa9-latin1.ndm";
#else
    const std::string latin1Shown = "caf\xef\xbf\xbd-latin1.ndm"; // U+FFFD
#endif
    const std::vector<Case> cases{
        {"../../evil1.ndm", "../../evil1.ndm", "evil1.ndm"},
        {"a/../../../evil2.ndm", "a/../../../evil2.ndm", "evil2.ndm"},
        {"/tmp/evil3.ndm", "/tmp/evil3.ndm", "evil3.ndm"},
        {"C:\\evil4.ndm", "", "evil4.ndm"}, // a zip shows "C:/evil4.ndm"
        {"C:/evil5.ndm", "C:/evil5.ndm", "evil5.ndm"},
        // Not UTF-8: the byte of é in Latin-1.
        {"caf\xe9-latin1.ndm", latin1Shown, latin1Shown},
    };
    std::vector<Member> members;
    for (const Case& c : cases)
        members.push_back({c.stored, librarytest::demoText("maps/island " + c.name)});
    temp.folder("deep/er/work");
    for (const Recipe& recipe : {archiveRecipes()[0], Recipe{"ustar", "ustar", {}, ".tar"}}) {
        SCOPED_TRACE(recipe.label);
        const std::string path = temp.file("deep/er/work/names.archive", archiveBytes(recipe, members));
        const ArchiveScan scan = library::scanArchive(path);
        EXPECT_EQ(scan.error, "");
        ASSERT_EQ(scan.entries.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const library::ScannedEntry& scanned = scan.entries[i];
            EXPECT_TRUE(isValidUtf8(scanned.entry.path)) << scanned.entry.path;
            if (!cases[i].shown.empty()) {
                EXPECT_EQ(scanned.entry.path, cases[i].shown);
            }
            EXPECT_EQ(scanned.entry.name, cases[i].name);
            EXPECT_EQ(scanned.read.fingerprint, library::fingerprintOf(members[i].content)) << cases[i].shown;
            const std::string target = temp.at("deep/er/work/staged.ndm");
            EXPECT_EQ(library::extractEntry(path, scanned.entry, target), "") << cases[i].shown;
            EXPECT_EQ(testfolder::readText(target), members[i].content);
            std::filesystem::remove(platform::fsPath(target));
        }
        EXPECT_EQ(filesBelow(temp.root()), std::vector<std::string>{"deep/er/work/names.archive"});
        std::filesystem::remove(platform::fsPath(path));
    }
    for (const char* outside : {"/tmp/evil3.ndm", "C:\\evil4.ndm", "C:/evil5.ndm"}) {
        EXPECT_FALSE(testfolder::exists(outside)) << outside;
    }
}

// ---------------------------------------------------------------- damage

// A cut archive: what can be read is read with its true bytes, and what is
// lost is told, for the entry or in one line for the archive.
TEST_F(ArchiveReaderTest, CutArchivesReadWhatIsThereAndTellTheRest)
{
    for (const Recipe& recipe : archiveRecipes()) {
        const std::string whole = archiveBytes(recipe, demos);
        for (const double kept : {0.0, 0.02, 0.3, 0.6, 0.95}) {
            SCOPED_TRACE(std::string(recipe.label) + " cut at " + std::to_string(kept));
            const std::string path = archiveFile("cut.bin", whole.substr(0, static_cast<std::size_t>(whole.size() * kept)));
            const ArchiveScan scan = library::scanArchive(path);
            bool told = !scan.error.empty();
            for (const auto& scanned : scan.entries) {
                if (!scanned.read.unreadable.empty()) {
                    told = true;
                    continue;
                }
                const auto member = std::find_if(demos.begin(), demos.end(),
                                                  [&](const Member& m) { return m.path == scanned.entry.path; });
                ASSERT_NE(member, demos.end());
                EXPECT_EQ(scanned.read.fingerprint, library::fingerprintOf(member->content)) << member->path;
            }
            EXPECT_TRUE(told) << "nothing tells that the archive was cut";
        }
    }
}

// A flipped byte in the compressed bytes of a demo: formats that check
// their content refuse the entry, and none ever crashes, wherever the byte.
TEST_F(ArchiveReaderTest, FlippedBytesAreCaughtAndNeverCrash)
{
    const std::vector<Member> one{{"one.ndm", bigDemo(400 * 1024, "canyon")}};
    std::vector<Recipe> recipes = archiveRecipes();
    for (const Recipe& single : singleFileRecipes())
        recipes.push_back(single);
    for (const Recipe& recipe : recipes) {
        SCOPED_TRACE(recipe.label);
        const std::string whole = archiveBytes(recipe, one);
        // What checks its content: zip and 7z entries, bzip2 and xz
        // streams. A plain tar does not; nor does libarchive check the CRC of
        // a gzip stream, nor a zstd frame written without a checksum (as
        // libarchive writes them), so that a flipped byte in their stored
        // blocks changes the bytes unseen.
        const std::string label = recipe.label;
        const bool checked = label.find("zip") == 0 || label.find("7z") == 0 || label.find("bz2") != std::string::npos
            || label.find("xz") != std::string::npos;
        // Inside the compressed data: past the headers, before the trailers.
        std::string flipped = whole;
        flipped[whole.size() / 2] ^= 0x55;
        const std::string name = std::string("one") + recipe.suffix;
        const ArchiveScan middle = library::scanArchive(archiveFile(name, flipped));
        const bool readWhole = middle.entries.size() == 1 && middle.entries[0].read.unreadable.empty();
        if (checked) {
            EXPECT_FALSE(readWhole) << "a damaged entry was read as sound";
            EXPECT_TRUE(middle.error != "" || (!middle.entries.empty() && middle.entries[0].read.unreadable != ""));
        }
        // Anywhere else: no crash, and a read entry is the demo or is told.
        for (std::size_t at = 0; at < whole.size(); at += std::max<std::size_t>(1, whole.size() / 60)) {
            std::string damaged = whole;
            damaged[at] ^= 0xff;
            const ArchiveScan scan = library::scanArchive(archiveFile(name, damaged));
            for (const auto& scanned : scan.entries) {
                if (checked && scanned.read.unreadable.empty() && scanned.entry.path == "one.ndm") {
                    EXPECT_EQ(scanned.read.fingerprint, library::fingerprintOf(one[0].content)) << "byte " << at;
                }
            }
        }
    }
}

// A zip entry of a compression method libarchive does not know is told;
// the entries around it are read.
TEST_F(ArchiveReaderTest, UnsupportedMethodIsToldForItsEntryOnly)
{
    const std::vector<Member> members{
        {"first.ndm", librarytest::demoText("ETQW 1.1")},
        {"odd.ndm", librarytest::demoText("ETQW 1.0")},
        {"last.ndm", librarytest::demoText("maps/refinery")},
    };
    std::string bytes = archiveBytes(archiveRecipes()[1], members);
    // The method of the second entry, in its local and its central header.
    std::size_t patched = 0;
    for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
        const std::size_t methodAt = std::strcmp(signature, "PK\x03\x04") == 0 ? 8 : 10;
        std::size_t at = bytes.find(signature);
        at = bytes.find(signature, at + 4);
        ASSERT_NE(at, std::string::npos);
        bytes[at + methodAt] = 77;
        ++patched;
    }
    ASSERT_EQ(patched, 2u);
    const ArchiveScan scan = library::scanArchive(archiveFile("odd.zip", bytes));
    EXPECT_EQ(scan.error, "");
    ASSERT_EQ(pathsOf(scan), (std::vector<std::string>{"first.ndm", "odd.ndm", "last.ndm"}));
    EXPECT_EQ(scan.entries[0].read.fingerprint, library::fingerprintOf(members[0].content));
    EXPECT_NE(scan.entries[1].read.unreadable, "");
    EXPECT_EQ(scan.entries[2].read.fingerprint, library::fingerprintOf(members[2].content));
}

// ---------------------------------------------------------------- bombs

// Counts the bytes given out, keeping none.
class Count : public logic::ByteSink {
public:
    void add(const unsigned char*, std::size_t size) override { bytes += size; }
    std::uint64_t bytes = 0;
};

// An entry that decompresses past the limits is refused while it streams:
// never more than the limit is decompressed.
TEST_F(ArchiveReaderTest, ArchiveBombsAreRefusedWhileTheyStream)
{
    struct Case {
        const char* label;
        Recipe recipe;
        std::vector<Member> members;
        ArchiveLimits limits;
        std::string refused; // its path
        std::string reasonStart;
        bool passStops;      // skipping the bomb would decompress it
    };
    const std::string demo = librarytest::demoText("ETQW 1.4 maps/volcano");
    const std::vector<Case> cases{
        // Not zeros: a tar reader takes them for an empty tar.
        {"20 MB of one byte as a .ndm.bz2, default limits", singleFileRecipes()[1],
         {{"data", std::string(20'000'000, 'x')}}, {},
         "bomb.ndm", "plus de 1000 octets décompressés", true},
        {"an entry larger than the size limit in a tar.gz", archiveRecipes()[5],
         {{"big.ndm", zeros(3 << 20)}, {"after.ndm", demo}}, {1 << 20, 0}, "big.ndm", "plus de 1 Mio", true},
        {"a ratio bomb in a zip: the entries after it are read", archiveRecipes()[0],
         {{"zeros.ndm", zeros(4 << 20)}, {"after.ndm", demo}}, {std::uint64_t{1} << 40, 200}, "zeros.ndm",
         "plus de 200 octets", false},
        {"a solid 7z whose bomb is not a demo", archiveRecipes()[2],
         {{"zeros.bin", zeros(8 << 20)}, {"after.ndm", demo}}, {std::uint64_t{1} << 40, 100}, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = archiveFile(std::string("bomb") + c.recipe.suffix,
                                             archiveBytes(c.recipe, c.members));
        const std::uint64_t fileSize = std::filesystem::file_size(platform::fsPath(path));
        library::ArchiveReader reader(c.limits);
        ASSERT_TRUE(reader.open(path));
        std::uint64_t given = 0;
        bool afterRead = false;
        ArchiveEntry entry;
        while (reader.next(entry)) {
            Count count;
            const std::string why = reader.read(count);
            given += count.bytes;
            if (entry.path == c.refused) {
                EXPECT_EQ(why.rfind(c.reasonStart, 0), 0u) << why;
            }
            if (entry.path == "after.ndm")
                afterRead = why.empty();
        }
        EXPECT_LE(given, std::min<std::uint64_t>(c.limits.maxEntryBytes, c.limits.maxRatio * fileSize));
        EXPECT_EQ(afterRead, !c.passStops);
        EXPECT_EQ(!reader.error().empty(), c.passStops) << reader.error();
    }
}

// ---------------------------------------------------------------- extraction

TEST_F(ArchiveReaderTest, ExtractionWritesTheEntryByteForByte)
{
    for (const Recipe& recipe : archiveRecipes()) {
        SCOPED_TRACE(recipe.label);
        const std::string path = archiveFile("all.archive", archiveBytes(recipe, demos));
        const ArchiveScan scan = library::scanArchive(path);
        ASSERT_EQ(scan.entries.size(), 3u);
        for (const auto& scanned : scan.entries) {
            const std::string target = temp.at("stage/TorvaneDemo.ndm");
            temp.folder("stage");
            std::uint64_t reported = 0;
            EXPECT_EQ(library::extractEntry(path, scanned.entry, target,
                                            [&](const library::ArchiveProgress& progress) {
                                                reported = std::max(reported, progress.entryBytes);
                                                return true;
                                            }),
                      "");
            const auto member = std::find_if(demos.begin(), demos.end(),
                                              [&](const Member& m) { return m.path == scanned.entry.path; });
            EXPECT_EQ(testfolder::readText(target), member->content) << member->path;
            EXPECT_EQ(reported, member->content.size());
            EXPECT_EQ(testfolder::namesIn(temp.at("stage")), std::vector<std::string>{"TorvaneDemo.ndm"});
            std::filesystem::remove(platform::fsPath(target));
        }
    }
    const std::string single = archiveFile("solo.ndm.zst", archiveBytes(singleFileRecipes()[3], {{"data", demos[0].content}}));
    const ArchiveScan scan = library::scanArchive(single);
    ASSERT_EQ(scan.entries.size(), 1u);
    EXPECT_EQ(library::extractEntry(single, scan.entries[0].entry, temp.at("solo.ndm")), "");
    EXPECT_EQ(testfolder::readText(temp.at("solo.ndm")), demos[0].content);
}

// Extraction never replaces a file, and leaves nothing when it fails or is
// cancelled, however far it got.
TEST_F(ArchiveReaderTest, ExtractionNeverOverwritesAndLeavesNothingOnFailure)
{
    const std::string path = archiveFile("solid.7z", archiveBytes(archiveRecipes()[2], demos));
    const ArchiveScan scan = library::scanArchive(path);
    ASSERT_EQ(scan.entries.size(), 3u);
    const ArchiveEntry big = scan.entries[1].entry;
    const std::string stage = temp.folder("stage");
    const std::string target = temp.at("stage/TorvaneDemo.ndm");

    // An existing file, in any letter case, stays as it was.
    testfolder::writeText(target, "mine");
    EXPECT_NE(library::extractEntry(path, big, target), "");
    EXPECT_NE(library::extractEntry(path, big, temp.at("stage/torvanedemo.NDM")), "");
    EXPECT_EQ(testfolder::readText(target), "mine");
    EXPECT_EQ(testfolder::namesIn(stage), std::vector<std::string>{"TorvaneDemo.ndm"});
    std::filesystem::remove(platform::fsPath(target));

    struct Case {
        const char* label;
        ArchiveEntry entry;
        std::uint64_t cancelAt; // entry bytes; max: never
        ArchiveLimits limits;
        std::string reason;     // "" for any
    };
    ArchiveEntry renamed = big;
    renamed.path = "clan/finale/other.ndm";
    ArchiveEntry beyond = big;
    beyond.index = 99;
    const std::vector<Case> cases{
        {"cancelled while reading the archive", big, 0, {}, reason::kCancelled},
        {"cancelled half-way through the entry", big, 100 * 1024, {}, reason::kCancelled},
        {"over the size limit", big, UINT64_MAX, {200 * 1024, 1000}, "plus de 200 Kio"},
        {"an entry the archive no longer has", beyond, UINT64_MAX, {}, ""},
        {"an entry renamed since it was listed", renamed, UINT64_MAX, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string why = library::extractEntry(
            path, c.entry, target, [&](const library::ArchiveProgress& progress) { return progress.entryBytes < c.cancelAt; },
            c.limits);
        EXPECT_NE(why, "");
        if (!c.reason.empty()) {
            EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
        }
        EXPECT_TRUE(testfolder::namesIn(stage).empty());
    }
    // A target whose folder is missing.
    EXPECT_NE(library::extractEntry(path, big, temp.at("missing/TorvaneDemo.ndm")), "");
    EXPECT_EQ(filesBelow(temp.root()), std::vector<std::string>{"archives/solid.7z"});
}

// A pass over an archive can be cancelled at any step: the scan ends with
// the reason.
TEST_F(ArchiveReaderTest, CancelledScanEndsWithTheReason)
{
    const std::string path = archiveFile("many.tar.gz", archiveBytes(archiveRecipes()[5], demos));
    for (const int allowed : {0, 1, 3}) {
        int calls = 0;
        const ArchiveScan scan = library::scanArchive(path, {}, [&](const library::ArchiveProgress&) { return calls++ < allowed; });
        EXPECT_EQ(scan.error, reason::kCancelled) << allowed;
        EXPECT_LT(scan.entries.size(), 3u);
    }
}

} // namespace
