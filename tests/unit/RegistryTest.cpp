// The registry layer: the real registry on Windows, the text-file stand-in
// elsewhere. The first group runs on both sides; the stand-in's own file
// handling follows.
#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace registrytest;
using platform::Registry;
using platform::RegistryRoot;

// The shared tests create their keys below this name, under one of the two paths handed to the
// scratch registry. On Windows they work on the real registry, so a new shared test has to stay
// below it as well.
constexpr const char* kBase = "TorvaneRegistryTest";

// Fixture for the tests that hold on both sides. They act through the one registry object and
// mostly check the outcome with helpers that name the full path, so a result doesn't depend on
// which key that object has open.
class RegistryTest : public ::testing::Test {
protected:
    // Declared before the registry object, so it is set up first and, members being destroyed in
    // reverse order, outlives that object.
    ScratchRegistry scratch{{{RegistryRoot::ClassesRoot, kBase},
                             {RegistryRoot::LocalMachine, std::string("SOFTWARE\\") + kBase}}};
    // Starts with no key open and, with no access given, takes writes. Several tests rely on both.
    Registry registry{RegistryRoot::ClassesRoot};
};

TEST_F(RegistryTest, NamesAreRelativeToTheOpenKeyUnlessTheyStartWithABackslash)
{
    ASSERT_TRUE(registry.openKey(std::string(kBase) + "\\a", true));
    ASSERT_TRUE(registry.openKey("b", true)); // below ...\a
    registry.writeString("", "in b");
    // A third key is opened while ...\a\b is still open. Taken as relative, the name would end up
    // below b instead of at the root.
    ASSERT_TRUE(registry.openKey(std::string("\\") + kBase + "\\c", true)); // below the root
    registry.writeString("", "in c");
    registry.closeKey();

    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, std::string(kBase) + "\\a\\b"), "in b");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, std::string(kBase) + "\\c"), "in c");
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\a\\c"));
}

TEST_F(RegistryTest, EmptyNameOpensTheRootEvenWithAKeyOpen)
{
    ASSERT_TRUE(registry.openKey(std::string(kBase) + "\\x\\y", true));
    // Were the empty name to mean the key already open, the next open would look for x below
    // ...\x\y and fail.
    ASSERT_TRUE(registry.openKey("", false));
    // Relative names now start at the root again.
    EXPECT_TRUE(registry.openKey(std::string(kBase) + "\\x", false));
}

TEST_F(RegistryTest, TrailingBackslashAndLetterCaseNameTheSameKeyAndValue)
{
    // The key is created with a trailing backslash and looked up without one, in other letter
    // cases. The second write must then hit the same value.
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\Shell\\", "Name", "v");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, std::string(kBase) + "\\SHELL", "nAME"), "v");
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\shell", "NAME", "w");
    ASSERT_TRUE(registry.openKey(std::string(kBase) + "\\shell", false));
    // A count of one shows that NAME replaced Name. Two entries differing in case alone could
    // still have read back correctly.
    EXPECT_EQ(registry.keyInfo().values, 1u);
    EXPECT_EQ(registry.readString("name"), "w");
}

TEST_F(RegistryTest, FailedOpenLeavesThePreviousKeyOpen)
{
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "base");
    ASSERT_TRUE(registry.openKey(kBase, false));
    // Opening without the create flag must neither make the key nor move the current position: the
    // read that follows still finds the default value of the base key.
    EXPECT_FALSE(registry.openKey("missing", false));
    EXPECT_EQ(registry.readString(""), "base");
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\missing"));
}

TEST_F(RegistryTest, ReadsEmptyForMissingValuesAndWithoutAnOpenKey)
{
    // Without an open key a read gives an empty string, whereas a write in the same state throws.
    // A caller can't tell a missing value from an empty one by the text alone.
    EXPECT_EQ(registry.readString("anything"), "");
    ASSERT_TRUE(registry.openKey(kBase, true));
    EXPECT_EQ(registry.readString(""), "");
    EXPECT_EQ(registry.readString("missing"), "");
}

TEST_F(RegistryTest, WriteWithoutAnOpenKeyThrows)
{
    EXPECT_THROW(registry.writeString("x", "y"), platform::RegistryWriteError);
}

TEST_F(RegistryTest, TextRoundTripsUnchanged)
{
    // Each text strains one point of storage: quotes, letters outside ASCII, a line break inside
    // the value, a backslash right before the closing quote, and a variable that must not be
    // expanded.
    const std::string texts[] = {
        "\"C:\\Program Files\\Jeu\\TorvaneDemoLauncher.exe\" \"%1\"",
        "Démo à l'été",
        "two\r\nlines",
        "ends with a backslash\\",
        "%SystemRoot% stays unexpanded",
    };
    ASSERT_TRUE(registry.openKey(kBase, true));
    for (const std::string& text : texts) {
        // All texts go to the same value, so a write that got lost would show up as the text of
        // the round before.
        registry.writeString("v", text);
        // A second object does the reading while the writer keeps its key open, which shows that
        // the text is visible beyond the object that wrote it.
        Registry reader(RegistryRoot::ClassesRoot, Registry::Access::ReadOnly);
        ASSERT_TRUE(reader.openKey(kBase, false));
        EXPECT_EQ(reader.readString("v"), text);
    }
}

TEST_F(RegistryTest, WriteKeepsTheTextBeforeANul)
{
    ASSERT_TRUE(registry.openKey(kBase, true));
    // The length is given because a plain literal would already end at the NUL and the test would
    // prove nothing: 6 characters, the NUL and 5 more make 12.
    registry.writeString("v", std::string("before\0after", 12));
    EXPECT_EQ(registry.readString("v"), "before");
}

TEST_F(RegistryTest, NonStringValueGivesTheTypeErrorNamingTheValue)
{
    writeDword(RegistryRoot::ClassesRoot, kBase, "Flags");
    ASSERT_TRUE(registry.openKey(kBase, false));
    // The message is part of what is tested, hence a catch block in place of EXPECT_THROW. An
    // exception of another type isn't caught here and fails the test too.
    try {
        registry.readString("Flags");
        FAIL() << "no error for a DWORD value";
    } catch (const platform::RegistryTypeError& error) {
        EXPECT_STREQ(error.what(), "Type de données incorrect pour 'Flags'");
    }
}

TEST_F(RegistryTest, DeleteRemovesTheKeyWithEverythingBelowIt)
{
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone\\deep\\deeper", "", "x");
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone", "v", "x");
    // The sibling's name begins with the deleted key's name. A deletion that compared prefixes
    // without regard to the separator would take it along.
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone2", "", "sibling");
    ASSERT_TRUE(registry.openKey(kBase, false));

    EXPECT_TRUE(registry.deleteKey("GONE"));
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone"));
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone\\deep"));
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone2"), "sibling");
    // The second deletion finds nothing and says so by returning false. The empty name is refused
    // as well and doesn't stand for the open key.
    EXPECT_FALSE(registry.deleteKey("gone"));
    EXPECT_FALSE(registry.deleteKey(""));
}

TEST_F(RegistryTest, KeyInfoCountsValuesAndDirectSubKeys)
{
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "default");
    writeValue(RegistryRoot::ClassesRoot, kBase, "other", "x");
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\one\\below", "", "x");
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\two", "", "x");

    // With no key open the counts are zero and nothing throws.
    EXPECT_FALSE(registry.hasSubKeys());
    EXPECT_EQ(registry.keyInfo().subKeys, 0u);
    ASSERT_TRUE(registry.openKey(kBase, false));
    EXPECT_TRUE(registry.hasSubKeys());
    // The default value counts like a named one, which makes two. The sub keys are one and two;
    // below is a level deeper and isn't counted.
    EXPECT_EQ(registry.keyInfo().values, 2u);
    EXPECT_EQ(registry.keyInfo().subKeys, 2u);
    ASSERT_TRUE(registry.openKey("two", false));
    EXPECT_FALSE(registry.hasSubKeys());
}

TEST_F(RegistryTest, ReadOnlyAccessNeitherCreatesNorWritesNorDeletes)
{
    writeValue(RegistryRoot::LocalMachine, std::string("SOFTWARE\\") + kBase, "", "kept");
    Registry reader(RegistryRoot::LocalMachine, Registry::Access::ReadOnly);
    // The create flag is set, yet the open fails: read-only access outweighs it, and the caller
    // learns of it from the result, not from an exception.
    EXPECT_FALSE(reader.openKey(std::string("SOFTWARE\\") + kBase + "\\new", true));
    ASSERT_TRUE(reader.openKey(std::string("SOFTWARE\\") + kBase, false));
    EXPECT_EQ(reader.readString(""), "kept");
    EXPECT_THROW(reader.writeString("", "changed"), platform::RegistryWriteError);
    // Moves up to the parent so that the deletion names a key that exists. Its refusal then comes
    // from the access and not from a wrong name.
    ASSERT_TRUE(reader.openKey("\\SOFTWARE", false));
    EXPECT_FALSE(reader.deleteKey(kBase));
    EXPECT_EQ(valueOf(RegistryRoot::LocalMachine, std::string("SOFTWARE\\") + kBase), "kept");
}

TEST_F(RegistryTest, AnOpenKeyDeletedByAnotherObjectNoLongerTakesWrites)
{
    ASSERT_TRUE(registry.openKey(std::string(kBase) + "\\doomed", true));
    Registry other(RegistryRoot::ClassesRoot);
    ASSERT_TRUE(other.openKey("", false));
    ASSERT_TRUE(other.deleteKey(std::string(kBase) + "\\doomed"));

    // The write has to fail and must not bring the key back. The check after it would catch a key
    // created anew on the way.
    EXPECT_THROW(registry.writeString("", "x"), platform::RegistryWriteError);
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\doomed"));
}

TEST_F(RegistryTest, DeletingAKeyLeavesTheKeysAboveIt)
{
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\parent\\child", "", "x");
    ASSERT_TRUE(registry.openKey(kBase, false));
    // The name spans two levels, and only the last one goes. The parent never held a value of its
    // own and came into being with its child, but it stays.
    EXPECT_TRUE(registry.deleteKey("parent\\child"));
    EXPECT_TRUE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\parent"));
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\parent\\child"));
}

// Names as Windows allows them, blanks at either end and signs that the
// stand-in's file gives a meaning to included: each comes back as written.
TEST_F(RegistryTest, KeyAndValueNamesComeBackAsTheyWereWritten)
{
    const std::string names[] = {"ends in a blank ", " begins with a blank", "tab\t", "x]", "[y",
                                 ";semicolon", "#hash", "a=b", "quote\"d", "@", "été", "two  blanks"};
    for (const std::string& name : names) {
        // Each name serves as a key and as a value inside it. The line below adds a value whose
        // name holds a backslash, which must not be taken for a path.
        writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\" + name, name, "data of " + name);
        writeValue(RegistryRoot::ClassesRoot, kBase, name + "\\with a backslash", name);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE('"' + name + '"');
        Registry reader(RegistryRoot::ClassesRoot, Registry::Access::ReadOnly);
        ASSERT_TRUE(reader.openKey(std::string(kBase) + "\\" + name, false));
        EXPECT_EQ(reader.readString(name), "data of " + name);
        EXPECT_EQ(reader.keyInfo().values, 1u);
        EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, kBase, name + "\\with a backslash"), name);
    }
    // A lookup without the trailing blank must miss, or names would have been trimmed on the way
    // in or out.
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\ends in a blank"));
    ASSERT_TRUE(registry.openKey(kBase, false));
    // Twelve names give exactly twelve keys and twelve values here. A backslash in a value name
    // that made a key, or two names that fell together, would change the counts.
    EXPECT_EQ(registry.keyInfo().subKeys, std::size(names));
    EXPECT_EQ(registry.keyInfo().values, std::size(names));
}

#ifndef _WIN32

// ------------------------------------------------------- the text-file stand-in

class RegistryFileTest : public RegistryTest {
protected:
    // Initialised after the base class, so the path is asked for once the scratch registry is in
    // place.
    std::string file = platform::registryFilePath();

    // Puts the text on disk without going through the registry layer. The folder is made first
    // because no write of that layer may have created it yet.
    void writeFile(const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        testfolder::writeText(file, text);
    }
};

TEST_F(RegistryFileTest, LivesInTheUserConfigurationFolder)
{
    // A match at position 0 means that the path starts with the folder. The added slash keeps a
    // neighbour whose name merely begins the same from passing.
    EXPECT_EQ(file.rfind(scratch.folder().root() + "/", 0), 0u) << file;
}

TEST_F(RegistryFileTest, HandWrittenFileIsRead)
{
    writeFile("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Id\\ET - QUAKE Wars]\n\"Version\"=\"1.4\"\n");
    EXPECT_EQ(valueOf(RegistryRoot::LocalMachine, "SOFTWARE\\Id\\ET - QUAKE Wars", "Version"),
              "1.4");
    // The keys above it exist too.
    EXPECT_TRUE(keyExists(RegistryRoot::LocalMachine, "SOFTWARE\\Id"));
}

TEST_F(RegistryFileTest, ReadsRegFileConventions)
{
    // Gathers what a reader has to accept: a heading line, a comment, short root names in either
    // case, blanks around a line and its equals sign, and escaped backslashes and quotes.
    writeFile("Windows Registry Editor Version 5.00\r\n"
              "; a comment\r\n"
              "[HKCR\\.ndm]\r\n"
              "@=\"ndm_file\"\r\n"
              "  \"Path\" = \"C:\\\\Jeux\\\\ETQW\\\\\"  \r\n"
              "\"Quoted\"=\"say \\\"hi\\\"\"\r\n"
              "[hklm\\Software\\X]\r\n"
              "\"Version\"=\"1.2\"\r\n");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, ".NDM"), "ndm_file");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, ".ndm", "path"), "C:\\Jeux\\ETQW\\");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, ".ndm", "Quoted"), "say \"hi\"");
    EXPECT_EQ(valueOf(RegistryRoot::LocalMachine, "SOFTWARE\\x", "Version"), "1.2");
}

TEST_F(RegistryFileTest, WritesAFileThatReadsLikeARegFile)
{
    writeValue(RegistryRoot::ClassesRoot, ".ndm", "", "ndm_file");
    writeValue(RegistryRoot::ClassesRoot, "ndm_file\\shell\\Open\\command", "",
               "\"C:\\Jeu\\x.exe\" \"%1\"");
    const std::string text = testfolder::readText(file);
    // The default value is written as a bare @, named ones in quotes. The search covers heading
    // and value together, so the value must directly follow its own section's heading.
    EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\.ndm]\n@=\"ndm_file\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\ndm_file\\shell\\Open\\command]\n"
                        "@=\"\\\"C:\\\\Jeu\\\\x.exe\\\" \\\"%1\\\"\"\n"),
              std::string::npos)
        << text;
}

TEST_F(RegistryFileTest, RewriteKeepsValuesOfOtherTypes)
{
    writeFile("[HKEY_CLASSES_ROOT\\TorvaneRegistryTest]\n\"Flags\"=dword:00000001\n"
              "\"Blob\"=hex:\n");
    // The write goes to the very section that holds the other types, which is therefore the one
    // that changes.
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "x");
    const std::string text = testfolder::readText(file);
    EXPECT_NE(text.find("\"Flags\"=dword:00000001\n"), std::string::npos) << text;
    ASSERT_TRUE(registry.openKey(kBase, false));
    EXPECT_THROW(registry.readString("Flags"), platform::RegistryTypeError);
    EXPECT_EQ(registry.readString("Blob"), ""); // no data reads as empty
}

TEST_F(RegistryFileTest, DamagedFileKeepsWhatParses)
{
    // Lines that can't be read surround one good value. The NULs are built by count since a
    // literal would end at the first, and the value under the unknown root must not replace the
    // good one.
    writeFile("\x01\xff garbage\n[unclosed\n\"orphan\"=\"no section\"\n"
              "[HKEY_CLASSES_ROOT\\TorvaneRegistryTest]\n"
              "\"broken\"=\"no closing quote\n"
              "no equals sign\n\"bad\"\n@=\"kept\"\n"
              + std::string(3, '\0') + "\n[HKEY_NOWHERE\\x]\n@=\"lost\"\n");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, kBase), "kept");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, kBase, "broken"), "");
    // Damage doesn't block writing: a new value goes in and the readable one survives the rewrite.
    writeValue(RegistryRoot::ClassesRoot, kBase, "new", "y");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, kBase), "kept");
}

TEST_F(RegistryFileTest, UnreadableFileReadsEmptyAndRefusesChanges)
{
    std::filesystem::create_directories(file); // a folder where the file should be
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, kBase));
    // Creating a key needs a change to the file and fails, while the root still opens without one.
    // That lets the write below fail because of the file and not for want of an open key.
    EXPECT_FALSE(registry.openKey(kBase, true));
    ASSERT_TRUE(registry.openKey("", false));
    EXPECT_THROW(registry.writeString("x", "y"), platform::RegistryWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(RegistryFileTest, ReadOnlyFileRefusesEveryChangeAndStaysAsItWas)
{
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\sub", "", "before");
    testfolder::setReadOnly(file, true);
    const std::string before = testfolder::readText(file);

    EXPECT_TRUE(registry.openKey(kBase, true)); // exists: nothing to write
    EXPECT_THROW(registry.writeString("", "after"), platform::RegistryWriteError);
    EXPECT_FALSE(registry.openKey("new", true));
    EXPECT_FALSE(registry.deleteKey("sub"));
    // Three refused changes, one of each kind, must leave the content identical byte for byte.
    EXPECT_EQ(testfolder::readText(file), before);
}

TEST_F(RegistryFileTest, WritesLeaveNoTemporaryFilesAndKeepThePermissions)
{
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "one");
    // Narrower than what a new file usually gets, so a rewrite that put a new file in place
    // without carrying the permissions over would be noticed.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read
                                           | std::filesystem::perms::owner_write);
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "two");
    ASSERT_TRUE(registry.openKey("", false));
    EXPECT_TRUE(registry.deleteKey(kBase));

    // The registry file has to be the sole entry of its folder after two writes and a deletion.
    EXPECT_EQ(testfolder::namesIn(std::filesystem::path(file).parent_path().string()),
              std::vector<std::string>{"registry.reg"});
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// ------------------------------------------------------- encodings and damage

// UTF-16 of text made of ASCII and two-byte UTF-8 sequences, after its mark.
std::string utf16(const std::string& utf8, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned unit = static_cast<unsigned char>(utf8[i]);
        // A lead byte takes five bits, the byte after it six, and the increment skips that second
        // byte. For é, C3 A9 gives 3 << 6 | 29 = E9 in hexadecimal.
        if (unit >= 0xC0)
            unit = (unit & 0x1F) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The mark chosen above must match this order: E9 goes out as E9 00 in little endian and
        // as 00 E9 in big endian.
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// The inverse of utf16(), mark included.
std::string fromUtf16(const std::string& bytes)
{
    const bool bigEndian = bytes.rfind("\xFE\xFF", 0) == 0;
    std::string out;
    // Starts behind the two bytes of the mark and stops before an odd byte at the end, which is
    // dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        const unsigned unit = bigEndian ? first << 8 | second : second << 8 | first;
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else {
            // Two bytes are enough up to 7FF, which covers what utf16() produces. E9 turns back
            // into C0 | 3 = C3 and 80 | 29 = A9.
            out += static_cast<char>(0xC0 | unit >> 6);
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

// The lines of a text, each without its line break ("\n" or "\r\n").
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
        // One carriage return at most is removed, so a line ended by "\r\r\n" keeps the other as
        // part of its content.
        if (lines.back().ends_with('\r'))
            lines.back().pop_back();
    }
    // Text after the last break counts as a line, but a text that ends in a break gets no empty
    // line added.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Whether every line of `before` that is not blank is in `after`, in the
// same order. (Blank lines part sections and go with a removed one.)
bool keepsEveryLine(const std::string& before, const std::string& after)
{
    const std::vector<std::string> old = linesOf(before);
    const std::vector<std::string> now = linesOf(after);
    auto at = now.begin();
    for (const std::string& line : old) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        // The search goes on from the last match and never back, which enforces the order.
        // Stepping past each match also makes repeated lines count: two equal lines before need
        // two after.
        at = std::find(at, now.end(), line);
        if (at == now.end())
            return false;
        ++at;
    }
    return true;
}

// Its letters outside ASCII are two-byte sequences, as utf16() requires. The lines end in "\r\n",
// which the rewrite tests expect for added lines too.
const std::string kExported = "Windows Registry Editor Version 5.00\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Id\\ET - QUAKE Wars]\r\n"
                              "\"Version\"=\"1.4\"\r\n"
                              "\"InstallPath\"=\"C:\\\\Jeux\\\\ETQW \xC3\xA9t\xC3\xA9\"\r\n"
                              "\r\n";

// A file as the Windows registry editor exports it, in each encoding it
// may come in: read, and rewritten in the same encoding with every line.
TEST_F(RegistryFileTest, ReadsEachEncodingAndRewritesInTheSameOne)
{
    // Each case pairs the bytes of a file with the function that turns such bytes into plain UTF-8
    // without marks, so one set of checks serves them all.
    const struct {
        const char* what;
        std::string bytes;
        std::function<std::string(const std::string&)> text;
    } cases[] = {
        {"UTF-8", kExported, [](const std::string& b) { return b; }},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + kExported,
         [](const std::string& b) { return b.substr(3); }},
        {"UTF-8 with two marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + kExported,
         [](const std::string& b) { return b.substr(6); }},
        {"UTF-16 LE", utf16(kExported, false), fromUtf16},
        {"UTF-16 BE", utf16(kExported, true), fromUtf16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.bytes);
        EXPECT_EQ(valueOf(RegistryRoot::LocalMachine, "SOFTWARE\\Id\\ET - QUAKE Wars", "Version"), "1.4");
        EXPECT_EQ(valueOf(RegistryRoot::LocalMachine, "SOFTWARE\\Id\\ET - QUAKE Wars", "InstallPath"),
                  "C:\\Jeux\\ETQW \xC3\xA9t\xC3\xA9");

        writeValue(RegistryRoot::ClassesRoot, kBase, "", "\xC3\xA9");
        const std::string bytes = testfolder::readText(file);
        // Two bytes cover a whole UTF-16 mark but just part of a UTF-8 one. A lost UTF-8 mark
        // shows up below instead, as the fixed cut would then bite into the first line.
        EXPECT_EQ(bytes.substr(0, 2), c.bytes.substr(0, 2));
        const std::string text = c.text(bytes);
        EXPECT_TRUE(keepsEveryLine(c.text(c.bytes), text)) << text;
        // The new section must take on the file's line breaks, and its é the file's encoding. The
        // break in front of the heading shows that it begins a line.
        EXPECT_NE(text.find("\r\n[HKEY_CLASSES_ROOT\\TorvaneRegistryTest]\r\n@=\"\xC3\xA9\"\r\n"),
                  std::string::npos) << text;
        EXPECT_EQ(valueOf(RegistryRoot::LocalMachine, "SOFTWARE\\Id\\ET - QUAKE Wars", "Version"), "1.4");
        EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, kBase), "\xC3\xA9");
    }
}

// Whatever the reader cannot make sense of stays in the file, in its place,
// through writes, creations and deletions of other keys.
TEST_F(RegistryFileTest, ARewriteKeepsEveryLineItDoesNotChange)
{
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"unclosed quote", "\"broken\"=\"no closing quote\n"},
        {"unknown lines", "no equals sign\n\"bad\"\n@=\nREGEDIT4\n"},
        {"comments", "; a comment\n# another\n"},
        {"unknown section", "[HKEY_CURRENT_USER\\Software\\X]\n@=\"elsewhere\"\n[-HKEY_CLASSES_ROOT\\y]\n"},
        {"unclosed section", "[HKEY_CLASSES_ROOT\\z\n\"in\"=\"limbo\"\n"},
        {"bytes that are not text", "\x01\xff garbage\n" + std::string(3, '\0') + "\n"},
        {"value continued on the next line", "\"Path\"=hex(2):25,00,\\\n  53,00\n"},
        {"value before every section", "\"orphan\"=\"no section\"\n"},
        {"no line break at the end", "last line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = "; hand-made\n\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Id\\ET - QUAKE Wars]\n"
                                   "\"Version\"=\"1.4\"\n"
                                   "[HKEY_CLASSES_ROOT\\TorvaneRegistryTest\\old]\n"
                                   + c.text;
        // The odd text comes last, so the case without a final line break really ends the file in
        // the middle of a line.
        writeFile(before);
        writeValue(RegistryRoot::ClassesRoot, kBase, "new", "y");
        writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\created", "", "z");
        Registry writer(RegistryRoot::ClassesRoot);
        ASSERT_TRUE(writer.openKey(kBase, false));
        EXPECT_TRUE(writer.deleteKey("created"));
        // Writes the text the value already has, so its line should come out the same and the
        // comparison with the original can still ask for every line.
        writeValue(RegistryRoot::LocalMachine, "SOFTWARE\\Id\\ET - QUAKE Wars", "Version", "1.4");

        const std::string after = testfolder::readText(file);
        EXPECT_TRUE(keepsEveryLine(before, after)) << after;
        EXPECT_EQ(valueOf(RegistryRoot::LocalMachine, "SOFTWARE\\Id\\ET - QUAKE Wars", "Version"), "1.4");
        EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, kBase, "new"), "y");
        EXPECT_TRUE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\old"));
    }
}

// Ticking and unticking the association again and again neither grows the
// file nor changes what was there.
TEST_F(RegistryFileTest, KeysAddedAndDeletedAgainLeaveTheFileAsItWas)
{
    const std::string before = kExported + "; the end\r\n";
    writeFile(before);
    // One blank line left behind per round would be easy to miss once, so the cycle runs three
    // times and the whole text is compared, blank lines included.
    for (int round = 0; round < 3; ++round) {
        writeValue(RegistryRoot::ClassesRoot, ".ndm", "", "ndm_file");
        writeValue(RegistryRoot::ClassesRoot, "ndm_file\\shell\\Open\\command", "", "x");
        ASSERT_TRUE(registry.openKey("", false));
        EXPECT_TRUE(registry.deleteKey(".ndm"));
        EXPECT_TRUE(registry.deleteKey("ndm_file"));
    }
    EXPECT_EQ(testfolder::readText(file), before);
}

// UTF-16 that does not decode could only be written back changed: the file
// is read as far as it goes and refuses every change.
TEST_F(RegistryFileTest, AFileThatDoesNotDecodeExactlyRefusesChanges)
{
    const std::string valid = utf16(kExported, false);
    const std::string cases[] = {
        valid + "\x41",                       // an odd byte at the end
        valid + std::string("\x00\xD8\x0A\x00", 4), // a lone high surrogate
    };
    for (const std::string& bytes : cases) {
        // The damage lies behind the good section, so the version can still be read. Creating a
        // key and writing a value are both refused, and the bytes stay as they were.
        writeFile(bytes);
        EXPECT_EQ(valueOf(RegistryRoot::LocalMachine, "SOFTWARE\\Id\\ET - QUAKE Wars", "Version"), "1.4");
        EXPECT_FALSE(registry.openKey(kBase, true));
        ASSERT_TRUE(registry.openKey("", false));
        EXPECT_THROW(registry.writeString("x", "y"), platform::RegistryWriteError);
        EXPECT_EQ(testfolder::readText(file), bytes);
    }
}

// A registry file linked from a dotfiles folder stays a link; its target,
// in its own folder, takes the change.
TEST_F(RegistryFileTest, AWriteFollowsALinkToTheFile)
{
    namespace fs = std::filesystem;
    const std::string target = scratch.folder().file("dotfiles/registry.reg", kExported);
    fs::create_directories(fs::path(file).parent_path());
    fs::create_symlink(target, file);

    writeValue(RegistryRoot::ClassesRoot, kBase, "", "linked");
    // Replacing the file under the link's own path would have turned the link into a plain file
    // and left the target unchanged.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_NE(testfolder::readText(target).find("@=\"linked\""), std::string::npos);
    EXPECT_EQ(testfolder::namesIn(scratch.folder().at("dotfiles")), std::vector<std::string>{"registry.reg"});
}

// ------------------------------------------------------- round trip

// What a reader learns through the names the generated files use.
std::vector<std::string> registryReading()
{
    // Some names differ only in a trailing or leading blank, others only in case. The first kind
    // are different keys and the second the same one, so a mix-up changes the facts gathered.
    const char* const keys[] = {"x", "x ", "X\\y", "x\\y ", " z"};
    const char* const names[] = {"", "v", "V ", "a b"};
    std::vector<std::string> facts;
    for (const char* key : keys) {
        Registry reader(RegistryRoot::ClassesRoot, Registry::Access::ReadOnly);
        // A key that doesn't exist adds nothing, so one that appears or vanishes between two
        // readings makes the lists differ.
        if (!reader.openKey(key, false))
            continue;
        facts.push_back(std::string("[") + key + "] " + std::to_string(reader.keyInfo().values)
                        + " values, " + std::to_string(reader.keyInfo().subKeys) + " keys");
        for (const char* name : names) {
            try {
                facts.push_back(std::string(key) + "/" + name + "=" + reader.readString(name));
            } catch (const platform::RegistryTypeError&) {
                // The type error is kept as a fact of its own, so that a value which changed its
                // type is noticed and the remaining names are still read.
                facts.push_back(std::string(key) + "/" + name + " of another type");
            }
        }
    }
    return facts;
}

// Files put together at random (with a fixed seed): a write to another key
// changes nothing that could be read before, and keeps every line.
TEST_F(RegistryFileTest, GeneratedFilesReadTheSameAfterAWriteElsewhere)
{
    const std::string pieces[] = {
        "[HKEY_CLASSES_ROOT\\x]", "[HKCR\\x ]", "[hkcr\\X\\y]", "[HKCR\\x\\y ]", "[ HKCR\\ z]",
        "[HKCR\\x", "[HKEY_NOWHERE\\x]", "@=\"d\"", "\"v\"=\"1\"", "\"V \" = \"2 \" ",
        "\"a b\"=dword:00000001", "\"v\"=hex:", "\"v\"=\"open", "@=", "; note", "", "  ",
        "\xEF\xBB\xBF[HKCR\\x]", "\"v\"=\"a\\\\b\\\"c\\n\"", std::string("\"v\"=\"a\0b\"", 10)};
    // The empty break joins a piece to the one after it, which yields lines that no single piece
    // contains.
    const std::string breaks[] = {"\n", "\r\n", "\r\r\n", ""};
    std::mt19937 random(20240612);
    const auto pick = [&](const auto& choices) { return choices[random() % std::size(choices)]; };
    // Stops at the first round that fails, so the output shows one offending file and not a long
    // series.
    for (int round = 0; round < 150 && !HasFailure(); ++round) {
        std::string text = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
        for (unsigned line = random() % 10; line > 0; --line)
            text += pick(pieces) + pick(breaks);
        writeFile(text);
        // Taken before the write, whose key isn't among those the reading visits. Both readings
        // must therefore agree, whatever the generated text means.
        const std::vector<std::string> reading = registryReading();
        writeValue(RegistryRoot::ClassesRoot, kBase, "", "elsewhere");
        const std::string rewritten = testfolder::readText(file);
        EXPECT_EQ(registryReading(), reading) << '"' << text << '"';
        // A leading mark would count as part of the first line, so it is cut from both sides
        // before the lines are compared.
        EXPECT_TRUE(keepsEveryLine(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text,
                                   rewritten.starts_with("\xEF\xBB\xBF") ? rewritten.substr(3) : rewritten))
            << '"' << text << "\"\nbecame\n\"" << rewritten << '"';
    }
}

// Names made at random of the signs the file gives a meaning to: written
// through the registry, each reads back as it was written.
TEST_F(RegistryFileTest, GeneratedNamesComeBackAsTheyWereWritten)
{
    const std::string signs[] = {" ", "\t", "\"", "]", "[", ";", "#", "=", "@", "\xC3\xA9", "a", "B", "\\"};
    std::mt19937 random(7);
    const auto word = [&](bool mayHoldBackslash) {
        std::string text;
        // The length is drawn once, from 1 to 6 bytes. A refused backslash is simply drawn again,
        // so no word is empty; é adds two bytes and may bring a word to 7.
        for (unsigned length = 1 + random() % 6; text.size() < length;) {
            const std::string sign = signs[random() % std::size(signs)];
            if (sign != "\\" || mayHoldBackslash)
                text += sign;
        }
        return text;
    };
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
        // A backslash in the key would split it into levels, so it is allowed only in value names
        // and data.
        const std::string key = std::string(kBase) + "\\" + word(false);
        const std::string name = word(true);
        // Every data text holds a line break in its middle, which a format built on lines must
        // store without splitting the value.
        const std::string data = word(true) + "\r\n" + word(true);
        // The file isn't reset between rounds, so each name has to be found among all those
        // written before it.
        writeValue(RegistryRoot::ClassesRoot, key, name, data);
        EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, key, name), data)
            << "key \"" << key << "\", value \"" << name << '"';
    }
}

#endif

} // namespace
