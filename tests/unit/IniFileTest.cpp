// Reading, writing and saving the INI file.
#include "EnvironmentOverride.h"
#include "IniFile.h"
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <platform/Platform.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using statestore::IniDateTime;
using statestore::IniError;
using statestore::IniFile;

using testfolder::fsPath;
using testfolder::writeText;

// The file's text, with line ends as "\n" on every platform.
std::string readText(const std::string& path)
{
    std::string text = testfolder::readText(path);
    std::erase(text, '\r');
    return text;
}

class IniFileTest : public ::testing::Test {
protected:
    IniFile handWritten(const std::string& text)
    {
        writeText(path, text);
        return IniFile(path);
    }

    testfolder::TempFolder folder;
    std::string path = folder.at("Launcher.ini");
};

TEST_F(IniFileTest, AMissingFileReadsAsEmptyAndIsNotCreatedByReading)
{
    const IniFile ini(path);
    EXPECT_FALSE(ini.sectionExists("Form1"));
    EXPECT_FALSE(ini.valueExists("Form1", "Edit1"));
    EXPECT_EQ(ini.readString("Form1", "Edit1", "layout"), "layout");
    EXPECT_EQ(ini.readInteger("Form1", "SpinEdit1", 42), 42);
    EXPECT_FALSE(std::filesystem::exists(fsPath(path)));
}

TEST_F(IniFileTest, SectionAndKeyNamesMatchWithoutRegardToCase)
{
    IniFile ini = handWritten("[form1]\r\nrepperso=C:\\Demos\r\n");
    EXPECT_EQ(ini.readString("FORM1", "RepPerso", ""), "C:\\Demos");
    EXPECT_TRUE(ini.valueExists("Form1", "REPPERSO"));

    ini.writeString("Form1", "RepPerso", "D:\\");
    ini.save();
    EXPECT_EQ(readText(path), "[form1]\nrepperso=D:\\\n");
}

TEST_F(IniFileTest, ValuesAreWrittenAndReadBackUnchanged)
{
    const std::string values[] = {"",  "  two blanks around  ", "C:\\dir\\", "100%",
                                  "\"quoted\"", "a=b;c", "[not a section]", "été à Noël"};
    IniFile ini(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        ini.writeString("Form1", "Edit" + std::to_string(i), values[i]);
    ini.save();

    const IniFile reread(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(reread.readString("Form1", "Edit" + std::to_string(i), "absent"), values[i]);
    EXPECT_NE(readText(path).find("Edit2=C:\\dir\\\n"), std::string::npos);
}

TEST_F(IniFileTest, AValueOrNameThatCannotStayOnOneLineIsRefused)
{
    IniFile ini = handWritten("[Form1]\nMemo=kept\n");
    EXPECT_THROW(ini.writeString("Form1", "Memo", "two\nlines"), IniError);
    EXPECT_THROW(ini.writeString("Form1", "Key=", "v"), IniError);
    EXPECT_THROW(ini.writeString("Form]1", "Key", "v"), IniError);
    EXPECT_THROW(ini.writeString("Form1", "", "v"), IniError);
    EXPECT_EQ(ini.readString("Form1", "Memo", ""), "kept");
}

TEST_F(IniFileTest, ReadsIntegersAsTheWindowsProfileDoes)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"5", 5},          {"-7", -7},           {" 12 ", 12},      {"$1F", 31},
        {"0x1f", 31},      {"0X10", 16},         {"-$10", -16},     {"$FFFFFFFF", -1},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        // Anything that is not a whole integer gives the default.
        {"", 99},          {"word", 99},         {"5x", 99},        {"1.5", 99},
        {"$", 99},         {"0x", 99},           {"2147483648", 99}, {"$100000000", 99},
        {"- 5", 99},
    };
    for (const Case& c : cases) {
        IniFile ini(path);
        ini.writeString("S", "K", c.text);
        EXPECT_EQ(ini.readInteger("S", "K", 99), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(IniFileTest, ReadsBooleansAsIntegersThatAreNotZero)
{
    struct Case {
        const char* text;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"0", true, false},    {"1", false, true},   {"2", false, true},
        {"-1", false, true},   {"", true, true},     {"word", true, true},
        {"word", false, false}, {"$0", true, false},
    };
    for (const Case& c : cases) {
        IniFile ini(path);
        ini.writeString("S", "K", c.text);
        EXPECT_EQ(ini.readBool("S", "K", c.defaultValue), c.expected)
            << '"' << c.text << "\" default " << c.defaultValue;
    }
    IniFile ini(path);
    ini.writeBool("S", "On", true);
    ini.writeBool("S", "Off", false);
    EXPECT_EQ(ini.readString("S", "On", ""), "1");
    EXPECT_EQ(ini.readString("S", "Off", ""), "0");
}

TEST_F(IniFileTest, DatesAndTimesRoundTripAndBadTextIsAnError)
{
    const IniDateTime moment{2024, 2, 29, 23, 5, 9};
    {
        IniFile ini(path);
        ini.writeDateTime("Form1", "DateTimePicker1", moment);
        ini.save();
    }
    const IniFile reread(path);
    EXPECT_EQ(reread.readString("Form1", "DateTimePicker1", ""), "29/02/2024 23:05:09");
    EXPECT_EQ(reread.readDateTime("Form1", "DateTimePicker1", {}), moment);
    EXPECT_EQ(reread.readDateTime("Form1", "Absent", moment), moment);

    EXPECT_EQ(statestore::parseDateTime("1/2/2023"), (IniDateTime{2023, 2, 1, 0, 0, 0}));
    EXPECT_EQ(statestore::parseDateTime("01/02/2023 7:30"), (IniDateTime{2023, 2, 1, 7, 30, 0}));
    for (const char* bad : {"", "word", "29/02/2023 10:00:00", "31/04/2023", "01/13/2023",
                            "00/01/2023", "01/01/2023 24:00:00", "01/01/2023 10:60",
                            "01/01/23", "01/01/2023 10:00:00 extra", "01/01/2023T10:00"}) {
        IniFile ini(path);
        ini.writeString("S", "K", bad);
        EXPECT_THROW(ini.readDateTime("S", "K", moment), IniError) << '"' << bad << '"';
    }
}

TEST_F(IniFileTest, ASectionExistsOnlyWhileItHoldsAKey)
{
    IniFile ini = handWritten("; comment\n[Empty]\n\n[Blank]\nK=\n[Other]\nA=1\n");
    EXPECT_FALSE(ini.sectionExists("Empty"));
    EXPECT_TRUE(ini.sectionExists("Blank"));
    EXPECT_TRUE(ini.valueExists("Blank", "K"));
    EXPECT_EQ(ini.readString("Blank", "K", "default"), "");

    ini.eraseSection("blank");
    ini.eraseSection("NotThere");
    EXPECT_FALSE(ini.sectionExists("Blank"));
    EXPECT_FALSE(ini.valueExists("Blank", "K"));
    ini.save();
    EXPECT_EQ(readText(path), "; comment\n[Empty]\n\n[Other]\nA=1\n");
}

TEST_F(IniFileTest, RewritingKeepsWhatItDoesNotTouch)
{
    IniFile ini = handWritten("[Form1]\nEdit1=a\n\n[Form2]\nEdit1=b\n");
    ini.writeString("Form1", "Edit2", "new");
    ini.writeString("Form3", "Edit1", "c");
    ini.save();
    EXPECT_EQ(readText(path), "[Form1]\nEdit1=a\nEdit2=new\n\n[Form2]\nEdit1=b\n[Form3]\nEdit1=c\n");
}

TEST_F(IniFileTest, SavingCreatesTheMissingFolderWhateverCharactersItsNameHolds)
{
    const std::string nested = folder.at("config/Démos été/Launcher.ini");
    IniFile ini(nested);
    ini.writeString("Form1", "Edit1", "x");
    ini.save();
    EXPECT_EQ(readText(nested), "[Form1]\nEdit1=x\n");
    EXPECT_EQ(IniFile(nested).readString("Form1", "Edit1", ""), "x");
}

TEST_F(IniFileTest, AFailedSaveLeavesTheOldFileIntact)
{
    // Permissions would not do: root writes into read-only folders. A folder
    // standing where the temporary file goes makes the write fail instead.
    writeText(path, "[Form1]\nEdit1=old\n");
    std::filesystem::create_directory(fsPath(path + ".tmp"));
    IniFile ini(path);
    ini.writeString("Form1", "Edit1", "new");
    EXPECT_THROW(ini.save(), IniError);
    EXPECT_EQ(readText(path), "[Form1]\nEdit1=old\n");

    std::filesystem::remove(fsPath(path + ".tmp"));
    ini.save();
    EXPECT_EQ(readText(path), "[Form1]\nEdit1=new\n");
    EXPECT_FALSE(std::filesystem::exists(fsPath(path + ".tmp")));
}

TEST_F(IniFileTest, AFileThatCannotBeReplacedOrReadIsAnError)
{
    writeText(path, "[Form1]\nEdit1=old\n");
    IniFile belowAFile(path + "/Launcher.ini");
    belowAFile.writeString("Form1", "Edit1", "new");
    EXPECT_THROW(belowAFile.save(), IniError);
    EXPECT_EQ(readText(path), "[Form1]\nEdit1=old\n");

    // A folder where the file should be is neither read as empty (a save
    // would then drop its keys) nor replaced.
    const std::string aFolder = folder.at("Folder.ini");
    std::filesystem::create_directory(fsPath(aFolder));
    EXPECT_THROW(IniFile{aFolder}, IniError);
}

TEST_F(IniFileTest, TheFileIsNamedAfterTheExecutable)
{
    const std::string folderPath = std::string("games") + platform::kSep + "etqw.v1" + platform::kSep;
    EXPECT_EQ(statestore::iniFileNameFor(folderPath + "TorvaneDemoLauncher.exe"), "TorvaneDemoLauncher.ini");
    EXPECT_EQ(statestore::iniFileNameFor(folderPath + "TorvaneDemoLauncher"), "TorvaneDemoLauncher.ini");
    EXPECT_EQ(statestore::iniFileNameFor(folderPath + "Launcher.v2.exe"), "Launcher.v2.ini");
    EXPECT_EQ(statestore::iniFileNameFor("Other.exe"), "Other.ini");

    const std::string expected = platform::userConfigFolder() + platform::kSep +
                                 statestore::iniFileNameFor(platform::executablePath());
    EXPECT_EQ(statestore::defaultIniFilePath(), expected);
    EXPECT_NE(expected.find("unit_tests.ini"), std::string::npos) << expected;
}

#ifndef _WIN32
TEST(UserConfigFolder, FollowsTheXdgRules)
{
    const struct {
        std::optional<std::string> xdgConfigHome;
        const char* folder;
    } cases[] = {
        {"/srv/conf/", "/srv/conf"},
        {"relative/conf", "/home/player/.config"},
        {std::nullopt, "/home/player/.config"},
    };
    const testenv::EnvironmentOverride home("HOME", "/home/player/");
    for (const auto& c : cases) {
        const testenv::EnvironmentOverride xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(platform::userConfigFolder(), c.folder) << c.xdgConfigHome.value_or("(unset)");
    }
}
#endif

} // namespace
