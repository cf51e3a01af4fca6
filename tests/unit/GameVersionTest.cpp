/*
 * Checks how the installed game's version is read from the registry, and what the player is told
 * when it cannot be read. The fixture gives a scratch registry to the tests that read: they put
 * values under the game key, then compare what ReadGameVersion returns or throws. The message test
 * does without the fixture, since it compares text alone. Separate branches cover the two registry
 * views of Windows and the registry file used elsewhere.
 */
#include "GameVersion.h"

#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace registrytest;
using platform::Registry;
using platform::RegistryRoot;

constexpr const char* kGameKey = "SOFTWARE\\Id\\ET - QUAKE Wars";

class GameVersionTest : public ::testing::Test {
protected:
    ScratchRegistry scratch{{{RegistryRoot::LocalMachine, kGameKey}}};
};

TEST_F(GameVersionTest, EmptyWhenTheKeyOrTheValueIsMissingOrEmpty)
{
    // Nothing is written yet, so the key itself is missing; the later reads find the key without
    // Version, then Version with empty text.
    EXPECT_EQ(logic::ReadGameVersion(), "");
    writeValue(RegistryRoot::LocalMachine, kGameKey, "Other", "1.4");
    EXPECT_EQ(logic::ReadGameVersion(), "");
    writeValue(RegistryRoot::LocalMachine, kGameKey, "Version", "");
    EXPECT_EQ(logic::ReadGameVersion(), "");
}

TEST_F(GameVersionTest, ReadsTheVersionText)
{
    writeValue(RegistryRoot::LocalMachine, kGameKey, "Version", "1.4");
    EXPECT_EQ(logic::ReadGameVersion(), "1.4");
}

TEST_F(GameVersionTest, NonStringValueRaisesTheTypeError)
{
    // A wrong type must reach the caller as an error, not as the empty string that stands for a
    // missing version.
    writeDword(RegistryRoot::LocalMachine, kGameKey, "Version");
    try {
        logic::ReadGameVersion();
        FAIL() << "no error for a DWORD Version";
    } catch (const platform::RegistryTypeError& error) {
        EXPECT_STREQ(error.what(), "Type de données incorrect pour 'Version'");
    }
}

// The message names where the version is read, so that a player can mend it.
TEST(UnknownGameVersionMessage, NamesTheKeyTheValueAndTheRegistryFile)
{
    std::string expected = "La version du jeu installé n'a pas pu être lue : elle est cherchée "
                           "dans la base de registre, clé HKEY_LOCAL_MACHINE\\SOFTWARE\\Id\\ET - "
                           "QUAKE Wars, valeur Version";
#ifndef _WIN32
    // The path goes in before the full stop that opens the closing sentence.
    expected += " (fichier " + platform::registryFilePath() + ")";
#endif
    EXPECT_EQ(logic::unknownGameVersionMessage(), expected + ". Aucune démo ne peut être lancée.");
}

#ifdef _WIN32

// A 64-bit Windows keeps the 32-bit game's key under WOW6432Node.
TEST_F(GameVersionTest, ThirtyTwoBitViewComesFirstThenTheNativeOne)
{
    writeValue(RegistryRoot::LocalMachine, kGameKey, "Version", "1.0");
    EXPECT_EQ(logic::ReadGameVersion(), "1.0");
    // Once both views hold a value, 1.4 from the 32-bit view must win over 1.0.
    writeValue(RegistryRoot::LocalMachine, kGameKey, "Version", "1.4", Registry::View::Wow64_32);
    EXPECT_EQ(logic::ReadGameVersion(), "1.4");
}

#else

TEST_F(GameVersionTest, ReadsAHandWrittenRegistryFile)
{
    std::filesystem::create_directories(
        std::filesystem::path(platform::registryFilePath()).parent_path());
    testfolder::writeText(platform::registryFilePath(),
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Id\\ET - QUAKE Wars]\n"
                         "\"Version\"=\"1.4\"\n");
    EXPECT_EQ(logic::ReadGameVersion(), "1.4");
}

#endif

} // namespace
