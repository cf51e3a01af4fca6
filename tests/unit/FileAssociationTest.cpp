/*
 * Checks how ticking and unticking the association box for .ndm changes the registry, by calling
 * the logic functions and then reading the keys back. The fixture holds the scratch registry, a
 * user interface that records messages and questions, and the paths the entries are built from. A
 * tick registers. An untick either stops with a message or an exception, or asks a question whose
 * answer decides between removal and a nested tick. Tests for refused writes and for opening a
 * demo through the desktop shell are each built on one platform only.
 */
#include "FileAssociation.h"

#include "RecordingUi.h"
#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace registrytest;
using testui::RecordingUi;
using platform::RegistryRoot;

constexpr auto kClasses = RegistryRoot::ClassesRoot;
// The tests compare messages whole and in order, so a change of wording in the logic must be made
// here too.
constexpr const char* kWriteError = "erreur d'écriture dans la base de registre";
constexpr const char* kQuestion = "Ok pour supprimer toute association avec l'extension .ndm";
// A class of another program that .ndm may already name.
constexpr const char* kOtherClass = "TorvaneOtherDemoClass";

class FileAssociationTest : public ::testing::Test {
protected:
    // Declared before the paths because exeFolder calls scratch.folder() in its initialiser, and
    // members are initialised in the order of declaration.
    ScratchRegistry scratch{{{kClasses, ".ndm"}, {kClasses, "ndm_file"}, {kClasses, kOtherClass}}};
    RecordingUi ui;
    // The blanks in the folder name make the quotes in the registered command matter. The
    // separator is added here, so file names can be appended directly.
    std::string exeFolder = scratch.folder().at("Enemy Territory - QUAKE Wars") + platform::kSep;
    std::string exe = exeFolder + "TorvaneDemoLauncher.exe";
    int ticksAgain = 0;

    // The callback for giving a tick back does nothing here, so such a call during a plain tick
    // would not be counted in ticksAgain.
    void tick() { logic::applyAssociationTick(true, exe, ui, [] {}); }

    // Unticks the box, answering the question with `answer`; a tick given back
    // runs the box's handler again, as the window does.
    void untick(bool answer)
    {
        // Set before the call, because the question is asked while the untick is being handled.
        ui.answer = answer;
        // The callback runs inside applyAssociationTick: it counts itself, then registers again
        // before the outer untick returns.
        logic::applyAssociationTick(false, exe, ui, [this] {
            ++ticksAgain;
            tick();
        });
    }

    // Checks the five values of a full registration. For "ndm_file", .ndm must name that class,
    // and the other four values lie in keys below ndm_file.
    void expectRegisteredUnder(const std::string& className)
    {
        EXPECT_EQ(valueOf(kClasses, ".ndm"), className);
        // Both the program and %1 stand in quotes, so that blanks in either path do not split the
        // command into more arguments.
        EXPECT_EQ(valueOf(kClasses, className + "\\shell\\Open\\command"),
                  "\"" + exe + "\" \"%1\"");
        // The default value of the shell key names the verb that a double click runs.
        EXPECT_EQ(valueOf(kClasses, className + "\\shell"), "Open");
        EXPECT_EQ(valueOf(kClasses, className + "\\shell\\Open"), "Torvane DemoPlayer");
        EXPECT_EQ(valueOf(kClasses, className + "\\DefaultIcon"),
                  exeFolder + "TorvaneDemoLauncher.ico");
    }
};

TEST_F(FileAssociationTest, TickWithoutAnAssociationCreatesTheNdmFileClass)
{
    tick();
    expectRegisteredUnder("ndm_file");
    EXPECT_TRUE(ui.messages.empty());
}

// All four old entries differ from what a registration writes, so any one left alone would fail
// expectRegisteredUnder. The missing ndm_file key shows that no second class was made.
TEST_F(FileAssociationTest, TickReusesTheClassNdmAlreadyNamesAndOverwritesItsEntries)
{
    writeValue(kClasses, ".ndm", "", kOtherClass);
    writeValue(kClasses, std::string(kOtherClass) + "\\shell\\Open\\command", "", "old.exe %1");
    writeValue(kClasses, std::string(kOtherClass) + "\\shell", "", "Edit");
    writeValue(kClasses, std::string(kOtherClass) + "\\shell\\Open", "", "Old player");
    writeValue(kClasses, std::string(kOtherClass) + "\\DefaultIcon", "", "old.ico");

    tick();

    expectRegisteredUnder(kOtherClass);
    EXPECT_FALSE(keyExists(kClasses, "ndm_file"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileAssociationTest, OptionalPartsOfARegistration)
{
    // The extension is passed without its dot. With an empty fifth argument the command still
    // lands under shell\Open.
    logic::RegisterFileType("ndm", "cmd", "", "", "", false, ui);
    EXPECT_EQ(valueOf(kClasses, "ndm_file\\shell\\Open\\command"), "cmd");
    EXPECT_EQ(valueOf(kClasses, "ndm_file\\shell"), ""); // not made the default verb
    EXPECT_EQ(valueOf(kClasses, "ndm_file\\shell\\Open"), ""); // no description
    EXPECT_FALSE(keyExists(kClasses, "ndm_file\\DefaultIcon"));
}

TEST_F(FileAssociationTest, ExtensionKeyOfTheWrongTypeIsReportedThenReplaced)
{
    // A number where a string is expected: a tick reports this once and goes on to write the name
    // of the new class over it.
    writeDword(kClasses, ".ndm", "");
    tick();
    EXPECT_EQ(ui.messages, std::vector<std::string>{kWriteError});
    expectRegisteredUnder("ndm_file");
}

TEST_F(FileAssociationTest, CommandLineKeepsPathsWithBlanksWhole)
{
    const std::string demo = scratch.folder().at("mes démos/x y.ndm");
    std::string command = logic::associationCommand(exe);
    // Puts the path where the shell would, replacing just the two characters of %1 and leaving the
    // quotes around them. If the command held no %1, find would give npos and replace would throw,
    // failing the test.
    command.replace(command.find("%1"), 2, demo);
    EXPECT_EQ(platform::splitCommandLine(command), (std::vector<std::string>{exe, demo}));
}

TEST_F(FileAssociationTest, UntickWithoutAClassNameDeletesAndCreatesNothing)
{
    // The order counts: the registry is not reset between the passes, so the pass without the key
    // must come first.
    for (const bool extensionKeyExists : {false, true}) {
        SCOPED_TRACE(extensionKeyExists ? ".ndm with an empty default" : "no .ndm");
        // A named value creates the key but leaves its default value unset, so there is still no
        // class name to find.
        if (extensionKeyExists)
            writeValue(kClasses, ".ndm", "Content Type", "application/x-demo");
        // Each pass compares the whole list, so the message of the first pass must go. The
        // questions need no clearing, as none may be asked.
        ui.messages.clear();
        untick(true);
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Pas d'association trouvée pour ces données."});
        EXPECT_TRUE(ui.questions.empty());
        EXPECT_EQ(keyExists(kClasses, ".ndm"), extensionKeyExists);
        EXPECT_FALSE(keyExists(kClasses, "ndm_file"));
    }
}

TEST_F(FileAssociationTest, UntickWhenTheClassHasNoCommandKeyDeletesNothing)
{
    writeValue(kClasses, ".ndm", "", kOtherClass);
    // Writing to Open creates the class and its verb but no command key below, which is the one
    // thing missing here.
    writeValue(kClasses, std::string(kOtherClass) + "\\shell\\Open", "", "no command below");
    untick(true);
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Erreur d'ouverture de clé sans doute association inexistante"});
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(valueOf(kClasses, ".ndm"), kOtherClass);
    EXPECT_EQ(valueOf(kClasses, std::string(kOtherClass) + "\\shell\\Open"), "no command below");
}

TEST_F(FileAssociationTest, AnswerNoTicksTheBoxAgainWhichRegistersAnew)
{
    // The first registration gives the untick something to ask about. Without the changed icon
    // that follows, the final check would pass even if the nested tick wrote nothing.
    tick();
    // Something changed since: the nested registration writes it back.
    writeValue(kClasses, "ndm_file\\DefaultIcon", "", "changed.ico");
    untick(false);
    EXPECT_EQ(ui.questions, std::vector<std::string>{kQuestion});
    EXPECT_EQ(ticksAgain, 1);
    expectRegisteredUnder("ndm_file");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileAssociationTest, AnswerYesRemovesTheVerbShellKeyAndExtensionKeyButNotTheClass)
{
    tick();
    untick(true);
    EXPECT_EQ(ui.questions, std::vector<std::string>{kQuestion});
    EXPECT_EQ(ticksAgain, 0);
    EXPECT_TRUE(ui.messages.empty());
    // The extension key held nothing but the class name, and shell held no verb but Open, so both
    // go. The class stays with its icon.
    EXPECT_FALSE(keyExists(kClasses, ".ndm"));
    EXPECT_FALSE(keyExists(kClasses, "ndm_file\\shell"));
    EXPECT_TRUE(keyExists(kClasses, "ndm_file"));
    EXPECT_EQ(valueOf(kClasses, "ndm_file\\DefaultIcon"), exeFolder + "TorvaneDemoLauncher.ico");
}

TEST_F(FileAssociationTest, AnswerYesWithASecondVerbRemovesOnlyOpen)
{
    tick();
    // A second verb keeps the shell key in use. The shell key's default value and the extension
    // key are then expected to stay as they were.
    writeValue(kClasses, "ndm_file\\shell\\Edit\\command", "", "editor \"%1\"");
    untick(true);
    EXPECT_FALSE(keyExists(kClasses, "ndm_file\\shell\\Open"));
    EXPECT_EQ(valueOf(kClasses, "ndm_file\\shell\\Edit\\command"), "editor \"%1\"");
    EXPECT_EQ(valueOf(kClasses, "ndm_file\\shell"), "Open");
    EXPECT_EQ(valueOf(kClasses, ".ndm"), "ndm_file");
}

TEST_F(FileAssociationTest, AnswerYesKeepsAnExtensionKeyHoldingMore)
{
    struct Case {
        const char* what;
        std::function<void()> addToExtensionKey;
    };
    // Two ways for the extension key to hold more than the class name; either one must keep it,
    // while the shell key still goes.
    const Case cases[] = {
        {"a second value", [] { writeValue(kClasses, ".ndm", "Content Type", "x"); }},
        {"a sub-key", [] { writeValue(kClasses, ".ndm\\OpenWithProgids", "", ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Registers anew in each pass, because the untick of the pass before removed the shell
        // key.
        tick();
        c.addToExtensionKey();
        untick(true);
        EXPECT_EQ(valueOf(kClasses, ".ndm"), "ndm_file");
        EXPECT_FALSE(keyExists(kClasses, "ndm_file\\shell"));
        // Without this the second case would still find the "Content Type" value of the first, and
        // would pass even if sub-keys were ignored.
        deleteEverywhere({kClasses, ".ndm"});
    }
}

TEST_F(FileAssociationTest, ExtensionKeyNamingTheClassInOtherLettersStillGoes)
{
    tick();
    // Registry key names ignore letter case, so NDM_File and ndm_file are the same class.
    writeValue(kClasses, ".ndm", "", "NDM_File");
    untick(true);
    EXPECT_FALSE(keyExists(kClasses, ".ndm"));
}

TEST_F(FileAssociationTest, ExtensionKeyOfTheWrongTypeStopsTheRemovalWithTheTypeError)
{
    // The same wrong type that a tick reports and replaces makes an untick throw, before any
    // question is asked.
    writeDword(kClasses, ".ndm", "");
    EXPECT_THROW(untick(true), platform::RegistryTypeError);
    EXPECT_TRUE(ui.questions.empty());
}

#ifndef _WIN32

// The stand-in's registry file made read-only stands for a registry that
// refuses writes.
TEST_F(FileAssociationTest, EveryRefusedWriteShowsItsOwnBox)
{
    // Written first so that there is a registry file to make read-only, and outside the classes so
    // that the keys under test stay absent.
    writeValue(RegistryRoot::LocalMachine, "SOFTWARE\\Unrelated", "", "x");
    testfolder::setReadOnly(platform::registryFilePath(), true);
    tick();
    // Five boxes for the five values a registration writes: the class name, the command, the
    // default verb, the description and the icon.
    EXPECT_EQ(ui.messages, std::vector<std::string>(5, kWriteError));
    EXPECT_FALSE(keyExists(kClasses, ".ndm"));
}

TEST_F(FileAssociationTest, RefusedDeletionOfTheCommandKeyIsReportedAndTheRemovalGoesOn)
{
    tick();
    testfolder::setReadOnly(platform::registryFilePath(), true);
    untick(true);
    // Exactly one message is expected. As nothing could be deleted, the whole registration must
    // still be readable afterwards.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"erreur ndm_fileshell\\Open\\command"});
    expectRegisteredUnder("ndm_file");
}

#else

// The desktop shell opens a demo through the association: the program named
// in the command receives the demo's whole path as one argument.
TEST_F(FileAssociationTest, ShellOpensADemoWithBlanksInItsPathThroughTheAssociation)
{
    const std::string probeFolder = platform::extractFilePath(platform::executablePath());
    const std::string probe = probeFolder + "association_probe.exe";
    const std::string output = probeFolder + "association-probe.out";
    // Stops here if the probe was not built, instead of waiting for output that cannot come.
    ASSERT_TRUE(platform::fileExists(probe)) << probe;
    // Output left by an earlier run would end the wait below at once and be taken for this run's
    // result.
    platform::deleteFile(output);
    const std::string demo = scratch.folder().file("some dir/x y.ndm", "demo");

    logic::RegisterFileType("ndm", logic::associationCommand(probe), "Torvane DemoPlayer", "",
                            "Open", true, ui);
    ASSERT_TRUE(ui.messages.empty());
    // Starts the demo, not the probe, so the program can only be found through the association.
    platform::startProgram(demo, "", scratch.folder().root());

    // Waits at most 300 times 100 ms, that is 30 seconds, since the probe runs as a process of its
    // own.
    for (int waited = 0; waited < 300 && !platform::fileExists(output); ++waited)
        platform::sleepMilliseconds(100);
    ASSERT_TRUE(platform::fileExists(output)) << "the probe was not started";
    EXPECT_EQ(testfolder::readText(output), demo + "\n");
    platform::deleteFile(output);
}

#endif

} // namespace
