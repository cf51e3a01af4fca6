#include "GamePaths.h"
#include "SetAside.h"

#include <gtest/gtest.h>
#include <platform/Platform.h>

namespace {

std::string native(std::string path)
{
    for (auto& c : path)
        if (c == '\\')
            c = platform::kSep;
    return path;
}

TEST(GamePaths, BuildsTheGamesFoldersBelowTheDocuments)
{
    const std::string docs = native("C:\\Users\\p\\Documents");
    EXPECT_EQ(logic::gameUserFolder(docs),
              native("C:\\Users\\p\\Documents\\id Software\\Enemy Territory - QUAKE Wars\\"));
    EXPECT_EQ(logic::backupFolder(docs),
              native("C:\\Users\\p\\Documents\\id Software\\Enemy Territory - QUAKE Wars\\TorvaneSavCFG"));
    EXPECT_EQ(logic::defaultDemoFolder(docs),
              native("C:\\Users\\p\\Documents\\id Software\\Enemy Territory - QUAKE Wars\\base\\demos"));
    EXPECT_EQ(logic::stagedScriptPath(docs, "pigmod"),
              native("C:\\Users\\p\\Documents\\id Software\\Enemy Territory - QUAKE Wars\\pigmod\\demo.cfg"));
    EXPECT_EQ(logic::stagedDemoPath(docs, "Base"),
              native("C:\\Users\\p\\Documents\\id Software\\Enemy Territory - QUAKE Wars\\Base\\demos\\TorvaneDemo.ndm"));
}

TEST(GamePaths, TheGameUserFolderStringHasFortyTwoCharactersAfterTheDocuments)
{
    // The backup keeps the relative part from the final separator of this
    // string on, so its length matters.
    EXPECT_EQ(logic::gameUserFolder("").size(), 42u);
}

// What a launch record may name is checked before the cleanup acts on it:
// the mod must be one folder directly below the game user folder, and a
// backed-up place one .cfg file below it, outside the backup folder.
TEST(GamePaths, ARecordsModAndPlacesAreCheckedBeforeAnyUse)
{
    struct Mod {
        const char* text;
        bool ok;
    };
    for (const Mod m : {Mod{"base", true}, Mod{"pig mod", true}, Mod{"Base", true}, Mod{"", false},
                        Mod{".", false}, Mod{"..", false}, Mod{"../base", false}, Mod{"base/demos", false},
                        Mod{"base\\demos", false}, Mod{"/etc", false}})
        EXPECT_EQ(logic::isModName(m.text), m.ok) << m.text;

    struct Place {
        std::string text;
        bool ok;
    };
    const Place places[] = {
        {native("\\autoexec.cfg"), true},
        {native("\\base\\etqwconfig.cfg"), true},
        {native("\\base\\ETQWCONFIG.CFG"), true},
        {"", false},
        {"autoexec.cfg", false},                           // no leading separator
        {native("\\base\\binds.txt"), false},           // no .cfg
        {native("\\..\\..\\autoexec.cfg"), false},       // out of the folder
        {native("\\base\\.\\a.cfg"), false},
        {native("\\base\\\\a.cfg"), false},              // an empty part
        {native("\\TorvaneSavCFG\\base\\a.cfg"), false},   // a backup copy
        {native("\\torvanesavcfg\\a.cfg"), false},
        {native("\\C:\\a.cfg"), false},
        {native("\\base/../../a.cfg"), false},            // either separator
    };
    for (const Place& p : places)
        EXPECT_EQ(logic::isCfgPlace(p.text), p.ok) << p.text;

    const std::string docs = native("C:\\Users\\p\\Documents");
    const std::string file = native("C:\\Users\\p\\Documents\\id Software\\Enemy Territory - QUAKE Wars\\base\\a.cfg");
    EXPECT_EQ(logic::placeInGameUserFolder(file, docs), native("\\base\\a.cfg"));
    EXPECT_EQ(logic::fileAtPlace(docs, native("\\base\\a.cfg")), file);
    EXPECT_EQ(logic::backupCopyAtPlace(docs, native("\\base\\a.cfg")),
              logic::backupFolder(docs) + native("\\base\\a.cfg"));
    EXPECT_EQ(logic::placeInGameUserFolder(native("C:\\elsewhere\\a.cfg"), docs), "");
}

// The passes leave alone what lies in a set-aside folder, and only that: a
// player's file named like one is backed up and restored as any other.
TEST(SetAside, OnlyWhatLiesInASetAsideFolderIsLeftAlone)
{
    struct Case {
        std::string place;
        bool setAside;
    };
    const Case cases[] = {
        {native("\\MisDeCote-2026-12-17_18-30-05\\base\\a.cfg"), true},
        {native("\\MisDeCote-2026-12-17_18-30-05-2\\a.cfg"), true},
        {native("\\misdecote-x\\a.cfg"), true},
        {native("\\MisDeCote-x.cfg"), false}, // a player's file, backed up
        {native("\\base\\MisDeCote-x\\a.cfg"), false},
        {native("\\base\\a.cfg"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic::isInSetAsideFolder(c.place), c.setAside) << c.place;
}

} // namespace
