#include "GamePaths.h"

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

} // namespace
