// Reading, writing and saving the INI file.
#include "EnvironmentOverride.h"
#include "IniFile.h"
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <platform/Platform.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
    // This drops every carriage return, even one inside a value, so tests that care about such
    // bytes call testfolder::readText directly.
    std::erase(text, '\r');
    return text;
}

// Gives each test its own temporary folder and a path in it where no file exists yet. A test that
// needs content writes it first; one that starts from nothing opens the bare path.
class IniFileTest : public ::testing::Test {
protected:
    IniFile handWritten(const std::string& text)
    {
        // The text must be on disk before the construction, because IniFile reads the file in its
        // constructor.
        writeText(path, text);
        return IniFile(path);
    }

    // Declared before path, since members are initialised in declaration order and path is
    // computed from folder.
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

    // The lookup ignores case, so this replaces the existing value instead of adding a second key.
    // The saved line keeps the spelling already in the file, form1 and repperso.
    ini.writeString("Form1", "RepPerso", "D:\\");
    ini.save();
    EXPECT_EQ(readText(path), "[form1]\nrepperso=D:\\\n");
}

TEST_F(IniFileTest, ValuesAreWrittenAndReadBackUnchanged)
{
    // These hold what a line parser could damage: outer blanks, a trailing backslash, quotes, an
    // equals sign, a semicolon, brackets and accents. They must come back without trimming,
    // unquoting or unescaping.
    const std::string values[] = {"",  "  two blanks around  ", "C:\\dir\\", "100%",
                                  "\"quoted\"", "a=b;c", "[not a section]", "été à Noël"};
    IniFile ini(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        ini.writeString("Form1", "Edit" + std::to_string(i), values[i]);
    ini.save();

    // A fresh object takes its values from the disk, so the comparison covers the file and not
    // what ini still holds in memory. The default "absent" makes a lost key show, even for the
    // empty value.
    const IniFile reread(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(reread.readString("Form1", "Edit" + std::to_string(i), "absent"), values[i]);
    // Index 2 is the path that ends in a backslash; it must stand in the file as it is, not
    // doubled.
    EXPECT_NE(readText(path).find("Edit2=C:\\dir\\\n"), std::string::npos);
}

TEST_F(IniFileTest, AValueOrNameThatCannotStayOnOneLineIsRefused)
{
    IniFile ini = handWritten("[Form1]\nMemo=kept\n");
    // A line break would end the value early and make a separate line of the rest. An equals sign
    // in a key, a bracket in a section name or an empty key could not be read back as written
    // either. The refusal comes as an exception, and the old Memo must survive it.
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
    // Blanks around the number are ignored, and $ or 0x starts a hexadecimal one, with a minus
    // sign allowed in front: -$10 gives -16. Hexadecimal digits may fill 32 bits and are then
    // taken as signed, so $FFFFFFFF gives -1, while $100000000 needs 33 bits and gives the
    // default. A decimal number has to fit an int.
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
        // Nothing is saved, so each case starts without a file and reads its text back from
        // memory. No valid case expects 99, so a wrong fallback to the default would show.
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
    // The numeric cases take the opposite of the expected result as their default, so a fallback
    // would fail them. Text that is not an integer must give the default, which is why "word"
    // appears with both.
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
    // A leap day with a one-digit month, minute and second, so the round trip also checks the zero
    // padding in 29/02/2024 23:05:09.
    const IniDateTime moment{2024, 2, 29, 23, 5, 9};
    {
        IniFile ini(path);
        ini.writeDateTime("Form1", "DateTimePicker1", moment);
        ini.save();
    }
    const IniFile reread(path);
    EXPECT_EQ(reread.readString("Form1", "DateTimePicker1", ""), "29/02/2024 23:05:09");
    EXPECT_EQ(reread.readDateTime("Form1", "DateTimePicker1", {}), moment);
    // An absent key gives the default, whereas text that is present but malformed throws, as the
    // loop below checks.
    EXPECT_EQ(reread.readDateTime("Form1", "Absent", moment), moment);

    // The day comes first, so 1/2/2023 is 1 February. Day, month and hour may have one digit, and
    // a time or seconds left out count as zero.
    EXPECT_EQ(statestore::parseDateTime("1/2/2023"), (IniDateTime{2023, 2, 1, 0, 0, 0}));
    EXPECT_EQ(statestore::parseDateTime("01/02/2023 7:30"), (IniDateTime{2023, 2, 1, 7, 30, 0}));
    // Besides empty text and a plain word, these break one rule each: 2023 is no leap year, April
    // has 30 days, month 13 and day 0 do not exist, hours end at 23 and minutes at 59, a two-digit
    // year is refused, nothing may follow the time, and a T may not replace the blank.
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
    // A header without keys does not count as a section, though its line stays in the file. K= is
    // a key with an empty value: it makes Blank exist, and reading it gives the empty text, not
    // the default.
    EXPECT_FALSE(ini.sectionExists("Empty"));
    EXPECT_TRUE(ini.sectionExists("Blank"));
    EXPECT_TRUE(ini.valueExists("Blank", "K"));
    EXPECT_EQ(ini.readString("Blank", "K", "default"), "");

    // Erasing removes the header with its key line, ignores case, and does nothing for a name that
    // is not there. The comment and the [Empty] header belong to no erased section and stay.
    ini.eraseSection("blank");
    ini.eraseSection("NotThere");
    EXPECT_FALSE(ini.sectionExists("Blank"));
    EXPECT_FALSE(ini.valueExists("Blank", "K"));
    ini.save();
    EXPECT_EQ(readText(path), "; comment\n[Empty]\n\n[Other]\nA=1\n");
}

TEST_F(IniFileTest, AKeyErasedGoesAloneWithItsLine)
{
    IniFile ini = handWritten("[Form1]\n; note\nEdit1=a\nedit2=b\n[Form2]\nEdit2=c\n");
    // The match ignores case but stays within the named section, so Edit2 of Form2 survives. An
    // absent key or section is passed over without an error.
    ini.eraseKey("form1", "EDIT2");
    ini.eraseKey("Form1", "Absent");
    ini.eraseKey("Absent", "Edit1");
    EXPECT_FALSE(ini.valueExists("Form1", "Edit2"));
    EXPECT_EQ(ini.readString("Form2", "Edit2", ""), "c");
    ini.save();
    EXPECT_EQ(readText(path), "[Form1]\n; note\nEdit1=a\n[Form2]\nEdit2=c\n");
}

TEST_F(IniFileTest, RewritingKeepsWhatItDoesNotTouch)
{
    IniFile ini = handWritten("[Form1]\nEdit1=a\n\n[Form2]\nEdit1=b\n");
    // A new key goes right after the section's last key, ahead of the blank line before [Form2]. A
    // new section goes to the end of the file.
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
    // Two folder levels are missing here, config and the accented one below it, and save() has to
    // create both before it can write.
    ini.save();
    EXPECT_EQ(readText(nested), "[Form1]\nEdit1=x\n");
    EXPECT_EQ(IniFile(nested).readString("Form1", "Edit1", ""), "x");
}

TEST_F(IniFileTest, AReadOnlyFileIsNotWrittenAndStaysWhole)
{
    writeText(path, "[Form1]\nEdit1=old\n");
    // Set after the text is written and before the file is opened: reading must still work, and
    // the refusal must come from save().
    testfolder::setReadOnly(path, true);
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Form1", "Edit1", ""), "old");
    ini.writeString("Form1", "Edit1", "new");

    // A refused save must leave the old text and the read-only mark alone, keep modified() true
    // because the change is still unsaved, and leave no temporary file beside Launcher.ini.
    EXPECT_THROW(ini.save(), statestore::IniReadOnlyError);
    EXPECT_EQ(readText(path), "[Form1]\nEdit1=old\n");
    EXPECT_TRUE(platform::isReadOnly(path));
    EXPECT_TRUE(ini.modified());
    EXPECT_EQ(testfolder::namesIn(folder.root()), std::vector<std::string>{"Launcher.ini"});
}

#ifndef _WIN32
// A settings file kept in a dotfiles folder and linked into the
// configuration folder keeps receiving the settings, and stays private.
TEST_F(IniFileTest, SavingFollowsALinkAndKeepsTheFilesMode)
{
    namespace fs = std::filesystem;
    const std::string target = folder.file("dotfiles/launcher.ini", "[Form1]\nEdit1=old\n");
    // A file newly created by the save would take its mode from the umask, so this narrower mode
    // has to be carried over.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const std::string link = folder.folder("config") + "/Launcher.ini";
    // The target is relative, so it must be resolved from config, the folder that holds the link,
    // and not from the working directory.
    fs::create_symlink("../dotfiles/launcher.ini", link);

    IniFile ini(link);
    EXPECT_EQ(ini.readString("Form1", "Edit1", ""), "old");
    ini.writeString("Form1", "Edit1", "new");
    ini.save();

    // Renaming a temporary over the link would turn it into a plain file and leave the target with
    // the old text. The checks therefore look at the link, the target's text and mode, and both
    // folders for leftovers.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readText(target), "[Form1]\nEdit1=new\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testfolder::namesIn(folder.at("dotfiles")), std::vector<std::string>{"launcher.ini"});
    EXPECT_EQ(testfolder::namesIn(folder.at("config")), std::vector<std::string>{"Launcher.ini"});
}
#endif

// Two launchers closing together each write the whole file through a
// temporary of their own: whoever renames last wins, and a reader meanwhile
// sees one whole file or the other, never a mix of both.
TEST_F(IniFileTest, SavesAtTheSameMomentNeverTearTheFile)
{
    // Builds one launcher's settings in memory: 300 keys with 40 equal characters each, roughly
    // 14,600 bytes. A torn file would show as a mix of both marks or as a text cut short.
    const auto launcher = [](const std::string& at, char mark) {
        IniFile ini(at);
        for (int i = 0; i < 300; ++i)
            ini.writeString("Form1", "Edit" + std::to_string(i), std::string(40, mark));
        return ini;
    };
    // The two reference texts come from saves made alone and are kept as raw bytes, so the
    // comparison does not depend on the platform's line ends.
    std::vector<std::string> wholeTexts;
    for (char mark : {'a', 'b'}) {
        const std::string alone = folder.at(std::string(1, mark) + ".ini");
        launcher(alone, mark).save();
        wholeTexts.push_back(testfolder::readText(alone));
    }
    // Both objects are built while the shared file does not exist, so neither takes over the
    // other's values. The save that follows puts a whole file in place before the reader starts,
    // which could otherwise meet a missing one.
    IniFile first = launcher(path, 'a');
    IniFile second = launcher(path, 'b');
    first.save();

    // Counts the threads that are still saving; each takes itself off after its loop, and zero
    // ends the reading loop below. The counters are atomic because several threads touch them.
    std::atomic<int> writing{2};
    std::atomic<int> failedSaves{0};
    const auto saveOften = [&](IniFile& ini) {
        for (int i = 0; i < 100; ++i) {
            // An exception that leaves a thread function calls std::terminate, so a failed save is
            // counted here and judged after the joins.
            try {
                ini.save();
            } catch (const IniError&) {
                ++failedSaves; // Windows refuses a rename over a file being read
            }
        }
        --writing;
    };
    const auto isWhole = [&](const std::string& text) {
#ifdef _WIN32
        if (text.empty())
            return true; // opening failed while the file was being replaced
#endif
        return text == wholeTexts[0] || text == wholeTexts[1];
    };
    // std::thread copies its arguments, and such a copy would not bind to the IniFile& parameter,
    // hence std::ref. Both objects must outlive the threads, which the joins ensure.
    std::thread one(saveOften, std::ref(first));
    std::thread two(saveOften, std::ref(second));
    int torn = 0;
    std::string firstTorn;
    // Reads without pause while the others save, and keeps the first torn text for the failure
    // message.
    while (writing > 0) {
        const std::string text = testfolder::readText(path);
        if (!isWhole(text) && torn++ == 0)
            firstTorn = text;
    }
    // Joining comes before the checks, so the last read sees the final rename and no joinable
    // thread is destroyed, which would call std::terminate.
    one.join();
    two.join();

    EXPECT_EQ(torn, 0) << firstTorn.size() << " bytes:\n" << firstTorn.substr(0, 300);
    const std::string last = testfolder::readText(path);
    EXPECT_TRUE(last == wholeTexts[0] || last == wholeTexts[1]);
#ifndef _WIN32
    // Here a rename may replace a file that is open for reading, so no save has a reason to fail.
    EXPECT_EQ(failedSaves, 0);
#endif
    // After 201 saves to the shared path, just that file and the two reference files may remain,
    // with no temporary among them.
    EXPECT_EQ(testfolder::namesIn(folder.root()),
              (std::vector<std::string>{"Launcher.ini", "a.ini", "b.ini"}));
}

TEST_F(IniFileTest, AFileThatCannotBeReplacedOrReadIsAnError)
{
    writeText(path, "[Form1]\nEdit1=old\n");
    // The parent of this path is a file, so the folder that save() needs cannot be created.
    // Opening must still work, as for a missing file.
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

// ------------------------------------------------------------ round trip

// The names the inputs below use, and a few that they almost use.
const char* const kProbeSections[] = {"Form1", "A", "", "x", "[x"};
// The names that begin with a bracket or semicolon would turn up if a header or comment line were
// taken for a key.
const char* const kProbeKeys[] = {"k", "K2", "Edit1", "[x]", "[x", ";k", "é"};

// Everything a reader learns from the file through those names.
std::vector<std::string> readingOf(const IniFile& ini)
{
    // The facts follow the fixed order of the probe arrays, so two readings compare as plain
    // vectors. An absent key adds no fact, while an empty value adds one such as x/k=, which keeps
    // the two apart.
    std::vector<std::string> facts;
    for (const char* section : kProbeSections) {
        facts.push_back(std::string("[") + section + (ini.sectionExists(section) ? "] holds keys" : "] holds none"));
        for (const char* key : kProbeKeys)
            if (ini.valueExists(section, key))
                facts.push_back(std::string(section) + "/" + key + "=" + ini.readString(section, key, ""));
    }
    return facts;
}

// The input with its control characters spelt out, for a failure message.
std::string visible(const std::string& text)
{
    std::string out;
    // Taken as unsigned, since with a signed char the bytes from 0x80 up would be negative and
    // pass for control characters.
    for (unsigned char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c < 32 || c >= 0xEF) out += "\\x" + std::to_string(c);
        else out += static_cast<char>(c);
    }
    return out;
}

// Adds a check that compares readings, not bytes, with the input: the first save may tidy the
// text, but the second must find nothing left to change.
class IniRoundTripTest : public IniFileTest {
protected:
    // Reads the text, saves it unchanged, reads it again: both readings must
    // agree, and a second save must write the same text as the first.
    void expectSameValuesAfterASave(const std::string& text)
    {
        writeText(path, text);
        IniFile before(path);
        const std::vector<std::string> reading = readingOf(before);
        before.save();
        // Raw bytes again, because this file's own readText would hide a changed line end.
        const std::string saved = testfolder::readText(path);
        IniFile after(path);
        EXPECT_EQ(readingOf(after), reading) << '"' << visible(text) << '"';
        after.save();
        EXPECT_EQ(testfolder::readText(path), saved) << '"' << visible(text) << '"';
    }
};

// Each row pairs an odd input with the key that shows how it is read. The first of repeated keys
// wins, even across a repeated section. Blanks around names go, but those of a value stay. Text
// after a closing bracket is ignored, and an unclosed [x is no header, so k still belongs to
// Form1. A lone carriage return ends no line. Byte-order marks are skipped at the start of the
// file, but one on a later line keeps [Form1] from being a header.
const struct AwkwardInput {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> value; // as read before and after a save; nullopt: absent
} kAwkwardInputs[] = {
    {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[Form1]\r\nk=v\r\n", "Form1", "k", "v"},
    {"doubled carriage return", "[Form1]\r\nk=v\r\r\n", "Form1", "k", "v"},
    {"carriage return inside a value", "[Form1]\nk=a\rb\n", "Form1", "k", "a\rb"},
    {"no line break at the end", "[Form1]\nk=v", "Form1", "k", "v"},
    {"NUL inside a value", std::string("[Form1]\nk=a\0b\n", 15), "Form1", "k", std::string("a\0b", 3)},
    {"text after the bracket", "[Form1] ; note\nk=v\n", "Form1", "k", "v"},
    {"blanks around names and values", "  [ Form1 ]  \n\t k \t=  v  \n", "Form1", "k", "  v  "},
    {"section repeated", "[A]\n[Form1]\nk=1\n[form1]\nk=2\nK2=3\n", "Form1", "k", "1"},
    {"key repeated", "[Form1]\nk=1\nK=2\n", "Form1", "k", "1"},
    {"key that looks like a section", "[Form1]\n[x]=5\nk=v\n", "x", "k", "v"},
    {"keys before every section", "k=v\n[Form1]\n", "Form1", "k", std::nullopt},
    {"no key name", "[Form1]\n=v\n \t=w\n", "Form1", "", std::nullopt},
    {"unclosed section", "[Form1]\n[x\nk=v\n", "Form1", "k", "v"},
    {"empty section name", "[]\nk=v\n", "", "k", "v"},
    {"byte-order mark on a later line", "[A]\nk=1\n\xEF\xBB\xBF[Form1]\nk=2\n", "Form1", "k", std::nullopt},
    {"only line breaks", "\r\n\n\r", "Form1", "k", std::nullopt},
    {"old Mac line breaks", "[Form1]\rk=v\r", "Form1", "k", std::nullopt},
    {"UTF-8 names and values", "[Form1]\n\xC3\xA9=\xC3\xA9t\xC3\xA9\n", "Form1", "\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
};

TEST_F(IniRoundTripTest, AwkwardInputsReadTheSameBeforeAndAfterASave)
{
    for (const AwkwardInput& input : kAwkwardInputs) {
        // Names the row in a failure, including one raised inside the helper.
        SCOPED_TRACE(input.what);
        writeText(path, input.text);
        // Turns an absent key into nullopt, since readString with an empty default could not tell
        // it from an empty value.
        const auto valueIn = [&](const IniFile& ini) {
            return ini.valueExists(input.section, input.key)
                ? std::optional(ini.readString(input.section, input.key, ""))
                : std::nullopt;
        };
        IniFile ini(path);
        EXPECT_EQ(valueIn(ini), input.value);
        ini.save();
        EXPECT_EQ(valueIn(IniFile(path)), input.value);
        // The helper writes the input afresh, so it does not start from the file just saved. It
        // adds the other probe names and a second save.
        expectSameValuesAfterASave(input.text);
    }
}

// Files put together at random (with a fixed seed) from the pieces that
// the awkward inputs above are made of.
TEST_F(IniRoundTripTest, GeneratedFilesReadTheSameBeforeAndAfterASave)
{
    // The last but one piece states its length, as its NUL would otherwise end the string early.
    const std::string pieces[] = {"[Form1]", "[ form1 ]", "[A]", "[]", "[x", "[x]=5", "[Form1] ;",
                                  "k=v", " K2 = w ", "k=", "=v", "Edit1=a\rb", ";k=c", "\xC3\xA9=1",
                                  "", " ", "\xEF\xBB\xBF", std::string("k=\0", 3), "junk"};
    // The empty break and the lone carriage return end no line, so pieces also run together, as in
    // k=v[A].
    const std::string breaks[] = {"\n", "\r\n", "\r\r\n", "\r", ""};
    // The standard fixes this generator's sequence for a given seed, so a failing text comes up
    // again on the next run.
    std::mt19937 random(20240612);
    const auto pick = [&](const auto& choices) {
        return choices[random() % std::size(choices)];
    };
    for (int round = 0; round < 150; ++round) {
        // The operators group from the left, so this is (random() % 3) * 3, which gives 0, 3 or 6
        // bytes. The loop then fills them with no, one or two byte-order marks.
        std::string text(random() % 3 * 3, '\0');
        for (std::size_t i = 0; i < text.size(); i += 3)
            text.replace(i, 3, "\xEF\xBB\xBF");
        // Adds zero to nine pieces; with zero the text is empty or holds byte-order marks alone.
        for (unsigned line = random() % 10; line > 0; --line)
            text += pick(pieces) + pick(breaks);
        expectSameValuesAfterASave(text);
        // Stops at the first text that fails, so that later rounds do not bury its message.
        if (HasFailure())
            break;
    }
}

TEST_F(IniFileTest, TheFileIsNamedAfterTheExecutable)
{
    // The folder has a dot of its own, so the search for an extension must stay within the file
    // name. Just the last extension is replaced: Launcher.v2.exe gives Launcher.v2.ini, and a name
    // without one gains .ini.
    const std::string folderPath = std::string("games") + platform::kSep + "etqw.v1" + platform::kSep;
    EXPECT_EQ(statestore::iniFileNameFor(folderPath + "TorvaneDemoLauncher.exe"), "TorvaneDemoLauncher.ini");
    EXPECT_EQ(statestore::iniFileNameFor(folderPath + "TorvaneDemoLauncher"), "TorvaneDemoLauncher.ini");
    EXPECT_EQ(statestore::iniFileNameFor(folderPath + "Launcher.v2.exe"), "Launcher.v2.ini");
    EXPECT_EQ(statestore::iniFileNameFor("Other.exe"), "Other.ini");

    const std::string expected = platform::userConfigFolder() + platform::kSep +
                                 statestore::iniFileNameFor(platform::executablePath());
    EXPECT_EQ(statestore::defaultIniFilePath(), expected);
    // Both sides above use iniFileNameFor, so this ties the result to the test program's real name
    // as well.
    EXPECT_NE(expected.find("unit_tests.ini"), std::string::npos) << expected;
}

#ifndef _WIN32
// The XDG rules count a relative XDG_CONFIG_HOME as invalid, so it is treated like an unset one
// and the folder becomes .config below HOME. A trailing separator is dropped: /srv/conf/ gives
// /srv/conf.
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
    // HOME ends in a separator as well, and the expected /home/player/.config must not show it
    // twice.
    const testenv::EnvironmentOverride home("HOME", "/home/player/");
    for (const auto& c : cases) {
        const testenv::EnvironmentOverride xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(platform::userConfigFolder(), c.folder) << c.xdgConfigHome.value_or("(unset)");
    }
}
#endif

} // namespace
