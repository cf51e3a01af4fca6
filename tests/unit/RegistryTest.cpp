// The registry layer: the real registry on Windows, the text-file stand-in
// elsewhere. The first group runs on both sides; the stand-in's own file
// handling follows.
#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace registrytest;
using platform::Registry;
using platform::RegistryRoot;

constexpr const char* kBase = "TorvaneRegistryTest";

class RegistryTest : public ::testing::Test {
protected:
    ScratchRegistry scratch{{{RegistryRoot::ClassesRoot, kBase},
                             {RegistryRoot::LocalMachine, std::string("SOFTWARE\\") + kBase}}};
    Registry registry{RegistryRoot::ClassesRoot};
};

TEST_F(RegistryTest, NamesAreRelativeToTheOpenKeyUnlessTheyStartWithABackslash)
{
    ASSERT_TRUE(registry.openKey(std::string(kBase) + "\\a", true));
    ASSERT_TRUE(registry.openKey("b", true)); // below ...\a
    registry.writeString("", "in b");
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
    ASSERT_TRUE(registry.openKey("", false));
    // Relative names now start at the root again.
    EXPECT_TRUE(registry.openKey(std::string(kBase) + "\\x", false));
}

TEST_F(RegistryTest, TrailingBackslashAndLetterCaseNameTheSameKeyAndValue)
{
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\Shell\\", "Name", "v");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, std::string(kBase) + "\\SHELL", "nAME"), "v");
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\shell", "NAME", "w");
    ASSERT_TRUE(registry.openKey(std::string(kBase) + "\\shell", false));
    EXPECT_EQ(registry.keyInfo().values, 1u);
    EXPECT_EQ(registry.readString("name"), "w");
}

TEST_F(RegistryTest, FailedOpenLeavesThePreviousKeyOpen)
{
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "base");
    ASSERT_TRUE(registry.openKey(kBase, false));
    EXPECT_FALSE(registry.openKey("missing", false));
    EXPECT_EQ(registry.readString(""), "base");
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\missing"));
}

TEST_F(RegistryTest, ReadsEmptyForMissingValuesAndWithoutAnOpenKey)
{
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
    const std::string texts[] = {
        "\"C:\\Program Files\\Jeu\\TorvaneDemoLauncher.exe\" \"%1\"",
        "Démo à l'été",
        "two\r\nlines",
        "ends with a backslash\\",
        "%SystemRoot% stays unexpanded",
    };
    ASSERT_TRUE(registry.openKey(kBase, true));
    for (const std::string& text : texts) {
        registry.writeString("v", text);
        Registry reader(RegistryRoot::ClassesRoot, Registry::Access::ReadOnly);
        ASSERT_TRUE(reader.openKey(kBase, false));
        EXPECT_EQ(reader.readString("v"), text);
    }
}

TEST_F(RegistryTest, WriteKeepsTheTextBeforeANul)
{
    ASSERT_TRUE(registry.openKey(kBase, true));
    registry.writeString("v", std::string("before\0after", 12));
    EXPECT_EQ(registry.readString("v"), "before");
}

TEST_F(RegistryTest, NonStringValueGivesTheTypeErrorNamingTheValue)
{
    writeDword(RegistryRoot::ClassesRoot, kBase, "Flags");
    ASSERT_TRUE(registry.openKey(kBase, false));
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
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone2", "", "sibling");
    ASSERT_TRUE(registry.openKey(kBase, false));

    EXPECT_TRUE(registry.deleteKey("GONE"));
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone"));
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone\\deep"));
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, std::string(kBase) + "\\gone2"), "sibling");
    EXPECT_FALSE(registry.deleteKey("gone"));
    EXPECT_FALSE(registry.deleteKey(""));
}

TEST_F(RegistryTest, KeyInfoCountsValuesAndDirectSubKeys)
{
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "default");
    writeValue(RegistryRoot::ClassesRoot, kBase, "other", "x");
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\one\\below", "", "x");
    writeValue(RegistryRoot::ClassesRoot, std::string(kBase) + "\\two", "", "x");

    EXPECT_FALSE(registry.hasSubKeys());
    EXPECT_EQ(registry.keyInfo().subKeys, 0u);
    ASSERT_TRUE(registry.openKey(kBase, false));
    EXPECT_TRUE(registry.hasSubKeys());
    EXPECT_EQ(registry.keyInfo().values, 2u);
    EXPECT_EQ(registry.keyInfo().subKeys, 2u);
    ASSERT_TRUE(registry.openKey("two", false));
    EXPECT_FALSE(registry.hasSubKeys());
}

TEST_F(RegistryTest, ReadOnlyAccessNeitherCreatesNorWritesNorDeletes)
{
    writeValue(RegistryRoot::LocalMachine, std::string("SOFTWARE\\") + kBase, "", "kept");
    Registry reader(RegistryRoot::LocalMachine, Registry::Access::ReadOnly);
    EXPECT_FALSE(reader.openKey(std::string("SOFTWARE\\") + kBase + "\\new", true));
    ASSERT_TRUE(reader.openKey(std::string("SOFTWARE\\") + kBase, false));
    EXPECT_EQ(reader.readString(""), "kept");
    EXPECT_THROW(reader.writeString("", "changed"), platform::RegistryWriteError);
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

    EXPECT_THROW(registry.writeString("", "x"), platform::RegistryWriteError);
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, std::string(kBase) + "\\doomed"));
}

#ifndef _WIN32

// ------------------------------------------------------- the text-file stand-in

class RegistryFileTest : public RegistryTest {
protected:
    std::string file = platform::registryFilePath();

    void writeFile(const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        testfolder::writeText(file, text);
    }
};

TEST_F(RegistryFileTest, LivesInTheUserConfigurationFolder)
{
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
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "x");
    const std::string text = testfolder::readText(file);
    EXPECT_NE(text.find("\"Flags\"=dword:00000001\n"), std::string::npos) << text;
    ASSERT_TRUE(registry.openKey(kBase, false));
    EXPECT_THROW(registry.readString("Flags"), platform::RegistryTypeError);
    EXPECT_EQ(registry.readString("Blob"), ""); // no data reads as empty
}

TEST_F(RegistryFileTest, DamagedFileKeepsWhatParses)
{
    writeFile("\x01\xff garbage\n[unclosed\n\"orphan\"=\"no section\"\n"
              "[HKEY_CLASSES_ROOT\\TorvaneRegistryTest]\n"
              "\"broken\"=\"no closing quote\n"
              "no equals sign\n\"bad\"\n@=\"kept\"\n"
              + std::string(3, '\0') + "\n[HKEY_NOWHERE\\x]\n@=\"lost\"\n");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, kBase), "kept");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, kBase, "broken"), "");
    writeValue(RegistryRoot::ClassesRoot, kBase, "new", "y");
    EXPECT_EQ(valueOf(RegistryRoot::ClassesRoot, kBase), "kept");
}

TEST_F(RegistryFileTest, UnreadableFileReadsEmptyAndRefusesChanges)
{
    std::filesystem::create_directories(file); // a folder where the file should be
    EXPECT_FALSE(keyExists(RegistryRoot::ClassesRoot, kBase));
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
    EXPECT_EQ(testfolder::readText(file), before);
}

TEST_F(RegistryFileTest, WritesLeaveNoTemporaryFilesAndKeepThePermissions)
{
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "one");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read
                                           | std::filesystem::perms::owner_write);
    writeValue(RegistryRoot::ClassesRoot, kBase, "", "two");
    ASSERT_TRUE(registry.openKey("", false));
    EXPECT_TRUE(registry.deleteKey(kBase));

    EXPECT_EQ(testfolder::namesIn(std::filesystem::path(file).parent_path().string()),
              std::vector<std::string>{"registry.reg"});
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

#endif

} // namespace
