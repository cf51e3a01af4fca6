/*
 * Runs logic::PrepareDemo on throwaway game folders and checks each run from three sides: the
 * returned result, the lines and messages collected by RecordingUi, and the files found on disk
 * afterwards. The tests together pin down the order of the steps: versions are compared, the
 * configuration is backed up, the plan is told to the callback, then the script and at last the
 * demo are copied. A refused version stops everything, while a failed backup or script copy clears
 * ok and lets the later steps go on. Tests that loop over cases build their own folders and UI in
 * each pass, because staging leaves files behind.
 */
#include "LaunchTestSupport.h"
#include "RecordingUi.h"
#include "GameVersion.h"
#include "Staging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testfolder::exists;
using testfolder::readText;
using launchtest::GameFolders;
using testui::RecordingUi;
using testing::ElementsAre;

class StagingTest : public testing::Test {
protected:
    // The file name is appended straight to repJeu, which therefore has to end with a separator.
    // The outcome is "réussie" or "a échoué", and the full text must match the logged line
    // exactly.
    std::string scriptLine(const std::string& outcome) const
    {
        return "Copie de " + game.repJeu + "demo.cfg " + outcome;
    }

    std::string demoLine(const std::string& mod, const std::string& outcome) const
    {
        return demoLine(game, mod, outcome);
    }

    // Takes the folders as an argument so that tests with their own GameFolders in each pass can
    // use it; the member overload above passes the fixture's.
    static std::string demoLine(const GameFolders& folders, const std::string& mod,
                                const std::string& outcome)
    {
        // The space between the file name and the outcome travels through inGame() as the last
        // character of the path. Dropping it there would join "TorvaneDemo.ndm" and "réussie".
        return "Copie de la démo " + folders.demo + " dans le répertoire " +
            folders.inGame(mod + "/demos/TorvaneDemo.ndm ") + outcome;
    }

    GameFolders game;
    RecordingUi ui;
};

TEST_F(StagingTest, BacksUpThenStagesScriptAndDemoIntoTheModFolder)
{
    // "Base" names the existing "base" folder, as on Windows.
    const auto result = logic::PrepareDemo(game.stagingFields("Base"), ui);

    EXPECT_TRUE(result.ok);
    // The mod name is handed back as it was given. The logged target path says "Base" too,
    // although the files are read back below through "base".
    EXPECT_EQ(result.modDemo, "Base");
    EXPECT_EQ(result.backup->fileCount, 2);
    EXPECT_TRUE(ui.messages.empty());
    // Guards the end() - 3 below, which would be undefined with fewer than three lines. Only the
    // tail of the log is compared, so lines written earlier by the backup are left open.
    ASSERT_GE(ui.lines.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(ui.lines.end() - 3, ui.lines.end()),
                ElementsAre("Sauvegarde de 2 fichiers", scriptLine("réussie"),
                            demoLine("Base", "réussie")));
    EXPECT_EQ(readText(game.inGame("base/demo.cfg")), "script");
    EXPECT_EQ(readText(game.inGame("base/demos/TorvaneDemo.ndm")), "demo bytes");
    EXPECT_EQ(readText(game.inGame("TorvaneSavCFG/base/etqwconfig.cfg")), "base cfg");
}

TEST_F(StagingTest, VersionsMustMatchByteForByte)
{
    struct Case {
        const char* versionJeu;
        const char* versionDemo;
        bool proceeds;
    };
    // One accepted pair, then three near misses: a trailing space, a different letter case and a
    // different number. A comparison that trimmed or folded case would let the second or third
    // through.
    const Case cases[] = {
        {"1.4", "1.4", true},
        {"1.4", "1.4 ", false},
        {"v1.4", "V1.4", false},
        {"1.2", "1.4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.versionJeu + "' vs '" + c.versionDemo + "'");
        // Fresh folders for each case: the first one stages the demo, and its copy would make the
        // exists() check fail for the refused ones that follow.
        GameFolders folders;
        RecordingUi caseUi;
        auto f = folders.stagingFields();
        f.versionJeu = c.versionJeu;
        f.versionDemo = c.versionDemo;

        const auto result = logic::PrepareDemo(f, caseUi);

        EXPECT_EQ(result.ok, c.proceeds);
        EXPECT_EQ(exists(folders.inGame("base/demos/TorvaneDemo.ndm")), c.proceeds);
        // The remaining checks describe a refusal. An accepted case has backed up and copied
        // files, so they don't apply to it.
        if (c.proceeds)
            continue;
        EXPECT_THAT(caseUi.messages,
                    ElementsAre(std::string("Version du jeu : ") + c.versionJeu +
                                "  Version de la démo : " + c.versionDemo));
        // Nothing backed up, nothing copied.
        EXPECT_THAT(caseUi.lines,
                    ElementsAre("Le version du jeu ne correspond pas avec la version de la démo"));
        EXPECT_FALSE(exists(folders.inGame("base/demo.cfg")));
        EXPECT_FALSE(exists(folders.inGame("TorvaneSavCFG")));
    }
}

// Whatever the demo holds, even no version marker at all (which the window
// shows as "Inconnue"), nothing is launched against an unknown game.
TEST_F(StagingTest, AnUnknownInstalledVersionLaunchesNoDemo)
{
    for (const char* versionDemo : {"1.4", "Inconnue", ""}) {
        SCOPED_TRACE(std::string("demo '") + versionDemo + "'");
        GameFolders folders;
        RecordingUi caseUi;
        auto f = folders.stagingFields("base", versionDemo);
        f.versionJeu = "";

        const auto result = logic::PrepareDemo(f, caseUi);

        EXPECT_FALSE(result.ok);
        // The refusal comes before the backup, so the result holds none. Code reading
        // result.backup has to test it first, as here, before using its members.
        EXPECT_FALSE(result.backup);
        // The same text goes to the message and to the log, whereas a version mismatch uses a
        // different wording for each.
        EXPECT_THAT(caseUi.messages, ElementsAre(logic::unknownGameVersionMessage()));
        EXPECT_THAT(caseUi.lines, ElementsAre(logic::unknownGameVersionMessage()));
        EXPECT_FALSE(exists(folders.inGame("base/demos/TorvaneDemo.ndm")));
        EXPECT_FALSE(exists(folders.inGame("base/demo.cfg")));
        EXPECT_FALSE(exists(folders.inGame("TorvaneSavCFG")));
    }
}

TEST_F(StagingTest, MissingModFolderFailsBothCopiesAndCreatesNothing)
{
    const auto result = logic::PrepareDemo(game.stagingFields("pigmod"), ui);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.modDemo, "pigmod");
    // Both failures are logged: a script copy that fails doesn't keep the demo copy from being
    // tried.
    ASSERT_GE(ui.lines.size(), 2u);
    EXPECT_THAT(std::vector<std::string>(ui.lines.end() - 2, ui.lines.end()),
                ElementsAre(scriptLine("a échoué"), demoLine("pigmod", "a échoué")));
    EXPECT_FALSE(exists(game.inGame("pigmod")));
}

TEST_F(StagingTest, ModFolderWithoutDemosFolderKeepsTheStagedScript)
{
    // Creates the same folder that game.inGame("pigmod") names, but with no "demos" inside, so the
    // script has a target and the demo has none.
    game.temp.folder("Documents/id Software/Enemy Territory - QUAKE Wars/pigmod");

    const auto result = logic::PrepareDemo(game.stagingFields("pigmod"), ui);

    EXPECT_FALSE(result.ok);
    EXPECT_THAT(std::vector<std::string>(ui.lines.end() - 2, ui.lines.end()),
                ElementsAre(scriptLine("réussie"), demoLine("pigmod", "a échoué")));
    // The script copied first is not taken back when the demo copy fails, and the missing "demos"
    // folder is not created.
    EXPECT_EQ(readText(game.inGame("pigmod/demo.cfg")), "script");
    EXPECT_FALSE(exists(game.inGame("pigmod/demos")));
}

TEST_F(StagingTest, MissingLauncherScriptStillStagesTheDemo)
{
    std::filesystem::remove(testfolder::fsPath(game.repJeu + "demo.cfg"));

    const auto result = logic::PrepareDemo(game.stagingFields(), ui);

    EXPECT_FALSE(result.ok);
    EXPECT_THAT(std::vector<std::string>(ui.lines.end() - 2, ui.lines.end()),
                ElementsAre(scriptLine("a échoué"), demoLine("base", "réussie")));
    EXPECT_TRUE(exists(game.inGame("base/demos/TorvaneDemo.ndm")));
}

TEST_F(StagingTest, FailedBackupClearsOkButBothCopiesAreMade)
{
    const std::string readOnly = game.inGame("base/etqwconfig.cfg");
    // A read-only configuration file is what makes the backup report failure here.
    testfolder::setReadOnly(readOnly, true);

    const auto result = logic::PrepareDemo(game.stagingFields(), ui);

    // ok sums up the whole staging, so a failed backup clears it even though both copies succeed;
    // result.backup->ok tells which part failed.
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.backup->ok);
    EXPECT_THAT(ui.messages, ElementsAre(readOnly + " est ReadOnly"));
    EXPECT_THAT(std::vector<std::string>(ui.lines.end() - 2, ui.lines.end()),
                ElementsAre(scriptLine("réussie"), demoLine("base", "réussie")));
}

TEST_F(StagingTest, StagingTwiceOverwritesBothStagedFiles)
{
    // An ASSERT, because the second run tests overwriting only if the first really put both files
    // in place. The sources then get new texts, so that a stale copy would show.
    ASSERT_TRUE(logic::PrepareDemo(game.stagingFields(), ui).ok);
    testfolder::writeText(game.demo, "another demo");
    testfolder::writeText(game.repJeu + "demo.cfg", "another script");

    const auto result = logic::PrepareDemo(game.stagingFields(), ui);

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(readText(game.inGame("base/demo.cfg")), "another script");
    EXPECT_EQ(readText(game.inGame("base/demos/TorvaneDemo.ndm")), "another demo");
}

// Before its first copy the staging says what it is going to put in place,
// so that a record of it can list the files before they exist.
TEST_F(StagingTest, TellsItsPlanBeforeTheFirstCopyAndStopsWhenTold)
{
    for (const bool goOn : {true, false}) {
        SCOPED_TRACE(goOn ? "go on" : "stop");
        GameFolders folders;
        RecordingUi caseUi;
        // Collecting the plans in a vector also counts the calls: the size check below fails if
        // the callback runs twice or not at all.
        std::vector<logic::StagingPlan> plans;
        const auto result = logic::PrepareDemo(folders.stagingFields(), caseUi,
                                               [&](const logic::StagingPlan& plan) {
                                                   plans.push_back(plan);
                                                   // Nothing staged yet.
                                                   EXPECT_FALSE(exists(folders.inGame("base/demo.cfg")));
                                                   return goOn;
                                               });

        ASSERT_EQ(plans.size(), 1u);
        EXPECT_FALSE(plans[0].playerDemoCfg);
        EXPECT_THAT(plans[0].files, ElementsAre(folders.inGame("base/demo.cfg"),
                                                folders.inGame("base/demos/TorvaneDemo.ndm")));
        EXPECT_EQ(result.ok, goOn);
        // When told to go on, the staging reports exactly the files it planned, in the same order.
        // When stopped it reports none, and ok is false.
        EXPECT_EQ(result.staged, goOn ? plans[0].files : std::vector<std::string>{});
        EXPECT_EQ(exists(folders.inGame("base/demos/TorvaneDemo.ndm")), goOn);
        // The backup has already run when the plan is told. After a stop its summary is therefore
        // the last line, and no copy line follows.
        EXPECT_EQ(caseUi.lines.back(), goOn ? demoLine(folders, "base", "réussie")
                                            : "Sauvegarde de 2 fichiers");
    }
}

// The player's own demo.cfg of the mod folder is kept where the cleanup
// takes it back from, also when the backup does not walk sub-folders.
TEST_F(StagingTest, ThePlayersOwnDemoCfgIsKeptBeforeOursTakesItsPlace)
{
    for (const bool recursive : {true, false}) {
        SCOPED_TRACE(recursive ? "recursive" : "top folder only");
        GameFolders folders;
        testfolder::writeText(folders.inGame("base/demo.cfg"), "the player's own");
        RecordingUi caseUi;
        auto fields = folders.stagingFields();
        fields.recursive = recursive;
        // Starts false, so the check below passes only if the callback ran and the plan itself
        // announced the player's file, not just the result.
        bool playerSaidOwn = false;

        const auto result = logic::PrepareDemo(fields, caseUi, [&](const logic::StagingPlan& plan) {
            playerSaidOwn = plan.playerDemoCfg;
            return true;
        });

        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(result.playerDemoCfg);
        EXPECT_TRUE(playerSaidOwn);
        // The copy keeps the file's place relative to the game folder: base/demo.cfg goes to
        // TorvaneSavCFG/base/demo.cfg, with recursive on or off.
        const std::string kept = folders.inGame("TorvaneSavCFG/base/demo.cfg");
        EXPECT_EQ(readText(kept), "the player's own");
        EXPECT_EQ(readText(folders.inGame("base/demo.cfg")), "script");
        EXPECT_NE(std::find(caseUi.lines.begin(), caseUi.lines.end(),
                            "Sauvegarde de : " + kept + " réussie"),
                  caseUi.lines.end());
    }
}

// When the player's demo.cfg cannot be kept, ours does not overwrite it.
TEST_F(StagingTest, APlayersDemoCfgThatCannotBeKeptIsNotOverwritten)
{
    testfolder::writeText(game.inGame("base/demo.cfg"), "the player's own");
    // A folder where its copy would go.
    game.temp.folder("Documents/id Software/Enemy Territory - QUAKE Wars/TorvaneSavCFG/base/demo.cfg");
    std::vector<std::string> planned;

    const auto result = logic::PrepareDemo(game.stagingFields("base"), ui, [&](const logic::StagingPlan& plan) {
        planned = plan.files;
        return true;
    });

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(readText(game.inGame("base/demo.cfg")), "the player's own");
    // The player's file is left out of the plan, so a record made from it never lists
    // base/demo.cfg as a file of ours. The demo is still planned and staged.
    EXPECT_THAT(planned, ElementsAre(game.inGame("base/demos/TorvaneDemo.ndm")));
    EXPECT_THAT(result.staged, ElementsAre(game.inGame("base/demos/TorvaneDemo.ndm")));
    EXPECT_THAT(std::vector<std::string>(ui.lines.end() - 2, ui.lines.end()),
                ElementsAre(scriptLine("a échoué"), demoLine("base", "réussie")));
}

} // namespace
