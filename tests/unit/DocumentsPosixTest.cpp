// The documents folder on POSIX: the XDG user-dirs rules with their fallback.
#ifndef _WIN32

#include "EnvironmentOverride.h"
#include "TestFolder.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

using testenv::EnvironmentOverride;

// A home folder of its own, without XDG_CONFIG_HOME.
class DocumentsFolderPosix : public ::testing::Test {
protected:
    // Runs after the members below are set, so home_ is known. Creating .config creates the home
    // folder too, but no user-dirs.dirs.
    DocumentsFolderPosix() { fs::create_directories(home_ / ".config"); }

    // The stream opens truncating, so a new text replaces the old one, and the temporary closes at
    // the end of its statement: the file is complete before a test asks for the folder.
    static void write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void writeUserDirs(const std::string& text) { write(home_ / ".config/user-dirs.dirs", text); }

    // Declaration order matters: root_ is built from temp_, home_ from root_, and the HOME
    // override from home_. Destruction runs in reverse, so the overrides end before the temporary
    // folder does.
    testfolder::TempFolder temp_;
    const fs::path root_ = testfolder::fsPath(temp_.root());
    const fs::path home_ = root_ / "home";
    EnvironmentOverride homeOverride_{"HOME", home_.string()};
    EnvironmentOverride configOverride_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(DocumentsFolderPosix, FollowsUserDirsFile)
{
    struct Case {
        const char* what;
        const char* file;       // contents of user-dirs.dirs
        const char* expected;   // "~" stands for the home folder
    };
    // The entry $HOMEDIR/x starts with the letters of $HOME but names another variable, so it must
    // not expand to the home path followed by DIR/x. Likewise XDG_DOCUMENTS_DIR_OLD shares a
    // prefix with the key without being it, and comes last so that a prefix match would show.
    const Case cases[] = {
        {"below home", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "~/Docs"},
        {"absolute, trailing slash dropped", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
        {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "~"},
        {"home itself, bare", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", "~"},
        {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/Plain # note\n", "~/Plain"},
        {"UTF-8 and blanks", "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents é\"\n", "~/Mes documents é"},
        {"escaped quote and backslash", "XDG_DOCUMENTS_DIR=\"$HOME/a \\\"b\\\" \\\\c\"\n",
         "~/a \"b\" \\c"},
        {"last assignment wins, comments and other keys skipped",
         "# XDG_DOCUMENTS_DIR=\"$HOME/commented\"\n"
         "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/first\"\n"
         "  XDG_DOCUMENTS_DIR=\"$HOME/second\"\n"
         "XDG_DOCUMENTS_DIR_OLD=\"$HOME/old\"\n",
         "~/second"},
        {"relative value ignored", "XDG_DOCUMENTS_DIR=\"Docs\"\n", "~/Documents"},
        {"other variable than HOME ignored", "XDG_DOCUMENTS_DIR=\"$HOMEDIR/x\"\n", "~/Documents"},
        {"empty value ignored", "XDG_DOCUMENTS_DIR=\"\"\n", "~/Documents"},
        {"no entry", "XDG_MUSIC_DIR=\"$HOME/Musique\"\n", "~/Documents"},
        {"empty file", "", "~/Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeUserDirs(c.file);
        std::string expected = c.expected;
        // "~/Docs" becomes the home path plus "/Docs", a bare "~" the home path alone, and
        // "/srv/docs" stays as it is.
        if (expected[0] == '~')
            expected = home_.string() + expected.substr(1);
        EXPECT_EQ(platform::documentsFolder(), expected);
    }
}

TEST_F(DocumentsFolderPosix, WithoutUserDirsFileFallsBackToHomeDocuments)
{
    // Whether the folder exists does not matter: the path is given either way.
    EXPECT_EQ(platform::documentsFolder(), (home_ / "Documents").string());
    // The slash ending HOME must not be doubled in the result; HOME as "/" below is the shortest
    // such case.
    EnvironmentOverride missingHome("HOME", (root_ / "nowhere/").string());
    EXPECT_EQ(platform::documentsFolder(), (root_ / "nowhere/Documents").string());
    EnvironmentOverride rootHome("HOME", "/");
    EXPECT_EQ(platform::documentsFolder(), "/Documents");
}

TEST_F(DocumentsFolderPosix, ReadsTheFileOfXdgConfigHome)
{
    // The two files hold different values, so the result tells which one was read. $HOME expands
    // to home_ in both.
    writeUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/fromDotConfig\"\n");
    write(root_ / "conf/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/fromXdg\"\n");
    EnvironmentOverride config("XDG_CONFIG_HOME", (root_ / "conf").string());
    EXPECT_EQ(platform::documentsFolder(), (home_ / "fromXdg").string());
    // A relative XDG_CONFIG_HOME is not a configuration folder.
    EnvironmentOverride relative("XDG_CONFIG_HOME", "conf");
    EXPECT_EQ(platform::documentsFolder(), (home_ / "fromDotConfig").string());
}

TEST_F(DocumentsFolderPosix, UnreadableUserDirsFileFallsBack)
{
    // A folder in the file's place cannot be read as text, whatever rights the tests run with;
    // removing read permission would not stop root.
    fs::create_directories(home_ / ".config/user-dirs.dirs");
    EXPECT_EQ(platform::documentsFolder(), (home_ / "Documents").string());
}

TEST_F(DocumentsFolderPosix, NoHomeGivesNoFolder)
{
    // The value is absolute and needs no HOME, yet the file itself lies below the home folder, so
    // without HOME the result is empty.
    writeUserDirs("XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    {
        EnvironmentOverride noHome("HOME", std::nullopt);
        EXPECT_EQ(platform::documentsFolder(), "");
    }
    EnvironmentOverride emptyHome("HOME", "");
    EXPECT_EQ(platform::documentsFolder(), "");
}

} // namespace

#endif
