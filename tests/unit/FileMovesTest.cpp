// Renaming without replacing, renaming a demo under a name Windows takes,
// and the move to the trash that never deletes for good.
#include "DemoRename.h"
#include "EnvironmentOverride.h"
#include "TestFolder.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using testfolder::TempFolder;
using testfolder::exists;
using testfolder::namesIn;
using testfolder::readText;

namespace {

using platform::RenameResult;

// The three refusals come before the successful rename on purpose: that rename starts from the
// same source, so it also shows that the refusals left the source in place.
TEST(RenameFile, RenamesWithoutEverReplacingAnotherFile)
{
    TempFolder dir;
    const std::string source = dir.file("a.ndm", "demo a");
    dir.file("b.ndm", "demo b");

    EXPECT_EQ(platform::moveEntry(source, dir.at("b.ndm")), RenameResult::Exists);
    EXPECT_EQ(readText(dir.at("b.ndm")), "demo b");
    EXPECT_EQ(platform::moveEntry(dir.at("missing.ndm"), dir.at("c.ndm")), RenameResult::Failed);
    EXPECT_EQ(platform::moveEntry(source, dir.at("no folder/c.ndm")), RenameResult::Failed);

    EXPECT_EQ(platform::moveEntry(source, dir.at("c.ndm")), RenameResult::Renamed);
    EXPECT_EQ(readText(dir.at("c.ndm")), "demo a");
    // A change of letter case renames the file itself, as on Windows.
    EXPECT_EQ(platform::moveEntry(dir.at("c.ndm"), dir.at("C.ndm")), RenameResult::Renamed);
    // The names are compared in byte order, where the capital C (67) comes before b (98).
    EXPECT_EQ(namesIn(dir.root()), (std::vector<std::string>{"C.ndm", "b.ndm"}));
}

// fileNameProblem gives an empty string for a name that can be used, and otherwise a text for the
// user.
TEST(DemoRename, RefusesNamesWindowsWouldNotTake)
{
    struct Case {
        const char* name;
        bool refused;
    };
    // The refused names are the empty one, those with a forbidden or control character, those
    // ending in a dot or blank, and the device names, in any letter case and with or without an
    // extension. COM10 and console pass because a device name must match whole, with a single
    // digit after COM or LPT.
    const Case cases[] = {
        {"", true},           {"a/b", true},       {"a\\b", true},      {"a:b", true},
        {"what?", true},      {"x*", true},        {"\"q\"", true},     {"<a>", true},
        {"a|b", true},        {"tab\there", true}, {"ends.", true},     {"ends ", true},
        {"CON", true},        {"nul.ndm", true},   {"Com1.ndm", true},  {"LPT9", true},
        {"COM10", false},     {"console", false},  {"défi 2.ndm", false}, {".hidden", false},
        {"finale (1)", false}, {"x.y.z", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!logic::fileNameProblem(c.name).empty(), c.refused) << '"' << c.name << '"';
    // The text for a device name must also quote that name.
    EXPECT_NE(logic::fileNameProblem("CON").find("CON"), std::string::npos);
}

TEST(DemoRename, KeepsTheDemoInItsFolderAsADemo)
{
    TempFolder dir;
    const std::string demo = dir.file("mods/pigmod/demos/old.ndm", "content");
    dir.file("mods/pigmod/demos/taken.ndm", "other");

    // A name typed without the extension gets it: "finale" becomes finale.ndm in the same folder.
    const logic::RenameOutcome plain = logic::renameDemo(demo, "finale");
    ASSERT_TRUE(plain.renamed()) << plain.message;
    EXPECT_EQ(plain.newPath, dir.at("mods/pigmod/demos/finale.ndm"));
    EXPECT_EQ(readText(plain.newPath), "content");

    // An extension already typed counts in any letter case and is kept as typed, so the result is
    // Match.NDM and not Match.NDM.ndm.
    const logic::RenameOutcome kept = logic::renameDemo(plain.newPath, "Match.NDM");
    ASSERT_TRUE(kept.renamed()) << kept.message;
    EXPECT_EQ(kept.newPath, dir.at("mods/pigmod/demos/Match.NDM"));

    struct Refusal {
        const char* name;
        // The start of the expected message, or nullptr where only the refusal itself is checked.
        const char* message;
    };
    // "TAKEN.ndm" must be refused although only taken.ndm exists, so the comparison ignores letter
    // case. In "  .NDM" the blanks before the extension do not count as a name.
    const Refusal refusals[] = {
        {"taken", "Un fichier nommé « taken.ndm » existe déjà dans ce dossier."},
        {"TAKEN.ndm", nullptr},
        {"../escape", "Le nom ne peut contenir aucun des caractères"},
        {"", "Le nom ne peut pas être vide."},
        {".ndm", "Donnez un nom à la démo avant « .ndm »."},
        {"  .NDM", "Donnez un nom à la démo avant « .ndm »."},
    };
    for (const Refusal& r : refusals) {
        // Each refusal starts from the same demo, so a rename that went through by mistake would
        // also make the next ones fail.
        const logic::RenameOutcome refused = logic::renameDemo(kept.newPath, r.name);
        EXPECT_FALSE(refused.renamed()) << r.name;
        EXPECT_EQ(refused.newPath, kept.newPath);
        if (r.message) {
            // rfind with position 0 finds the text only at the very start, so this is a "starts
            // with" test that lets the message go on, for instance with the list of characters.
            EXPECT_EQ(refused.message.rfind(r.message, 0), 0u) << refused.message;
        }
    }
    EXPECT_EQ(namesIn(dir.at("mods/pigmod/demos")), (std::vector<std::string>{"Match.NDM", "taken.ndm"}));
    EXPECT_EQ(readText(dir.at("mods/pigmod/demos/taken.ndm")), "other");
}

// A name the system refuses (longer than any file system takes) leaves the
// demo as it was, and the message gives the system's own reason.
TEST(DemoRename, ANameTheSystemRefusesSaysTheSystemsReason)
{
    TempFolder dir;
    const std::string demo = dir.file("demos/old.ndm", "content");
    const std::string tooLong(300, 'a');

    // Makes the system refuse the name once directly, to learn the reason that renameDemo must
    // pass on below.
    EXPECT_EQ(platform::moveEntry(demo, dir.at("demos/" + tooLong + ".ndm")), RenameResult::Failed);
    // Read straight after the failed move, before another system call can replace the error.
    const std::string reason = platform::lastErrorText();
    ASSERT_FALSE(reason.empty());
#ifndef _WIN32
    EXPECT_EQ(reason, std::strerror(ENAMETOOLONG));
#endif

    const logic::RenameOutcome refused = logic::renameDemo(demo, tooLong);
    EXPECT_FALSE(refused.renamed());
    EXPECT_EQ(refused.newPath, demo);
    // The message names the full old path but only the new file name, with the extension already
    // added, and puts the reason on a line of its own.
    EXPECT_EQ(refused.message, "Impossible de renommer " + demo + " en « " + tooLong + ".ndm » :\n" + reason);
    EXPECT_EQ(readText(demo), "content");
}

using platform::TrashResult;

#ifdef _WIN32

// The recycle bin takes the file, or there is none for its drive and the file
// stays: never a silent delete for good. (Wine's recycle bin is the Unix
// user's freedesktop.org trash.)
TEST(RecycleBin, TakesTheFileOrLeavesIt)
{
    TempFolder dir;
    const std::string demo = dir.file("demos/corbeille.ndm", "kept");
    const TrashResult result = platform::moveToTrash(demo);
    // Failed is not accepted here. The two results left are told apart by the next check: the file
    // must still be there exactly when the answer was NoTrash.
    ASSERT_NE(result, TrashResult::Failed);
    EXPECT_EQ(exists(demo), result == TrashResult::NoTrash);
    // Both results pass, so the log has to say which of them this system gave.
    std::cout << "[ INFO     ] moveToTrash: " << (result == TrashResult::Trashed ? "Trashed" : "NoTrash") << '\n';
    EXPECT_EQ(platform::moveToTrash(dir.at("demos/missing.ndm")), TrashResult::Failed);
}

#else

// A data folder of its own for the trash, on the test folder's file system.
class TrashPosix : public ::testing::Test {
protected:
    // The order matters: the override and trash_ are built from dir_, and destruction runs
    // backwards, so the variable is restored before dir_ goes.
    TempFolder dir_;
    testenv::EnvironmentOverride dataHome_{"XDG_DATA_HOME", dir_.at("data")};
    std::string trash_ = dir_.at("data/Trash");

    // Only the data folder is made here. The Trash folder below it is left for moveToTrash to
    // create.
    TrashPosix() { dir_.folder("data"); }
};

TEST_F(TrashPosix, MovesTheFileWithItsInfoAndNeverOverwritesAnEarlierOne)
{
    // The literal is split after \xe9 because a hex escape takes every hex digit that follows, and
    // would swallow the f of "fi". The lone byte E9 is not valid UTF-8, so the name must be
    // handled as bytes.
    const std::string first = dir_.file("demos/d\xe9" "fi 1.ndm", "first");
    ASSERT_EQ(platform::moveToTrash(first), TrashResult::Trashed);
    // The same path can be used again because the first file has left it.
    const std::string second = dir_.file("demos/d\xe9" "fi 1.ndm", "second");
    ASSERT_EQ(platform::moveToTrash(second), TrashResult::Trashed);

    EXPECT_FALSE(exists(first));
    EXPECT_EQ(readText(trash_ + "/files/d\xe9" "fi 1.ndm"), "first");
    // The number goes before the extension, so the second "fi 1.ndm" becomes "fi 1.2.ndm" and
    // stays a demo by its name.
    EXPECT_EQ(readText(trash_ + "/files/d\xe9" "fi 1.2.ndm"), "second");
    // The info file takes the name used in the trash, with the 2, while the path inside it is the
    // original one. Byte E9 becomes %E9 and the blank %20, so "%201" reads as a blank followed by
    // 1.
    const std::string info = readText(trash_ + "/info/d\xe9" "fi 1.2.ndm.trashinfo");
    // The path percent-encoded byte by byte, as the trash asks.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + dir_.root() + "/demos/d%E9fi%201.ndm\nDeletionDate=", 0), 0u) << info;
    // The time itself is not known in advance, so only its length is checked: 19 characters and
    // the line end, with nothing after them.
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=" + dir_.root() + "/demos/d%E9fi%201.ndm\nDeletionDate=").size()
                               + std::string("2024-01-31T12:00:00\n").size());
}

TEST_F(TrashPosix, RefusesWhatItCannotTakeAndLeavesTheFile)
{
    EXPECT_EQ(platform::moveToTrash(dir_.at("demos/missing.ndm")), TrashResult::Failed);
    // A folder is refused as well, and must stay where it is.
    EXPECT_EQ(platform::moveToTrash(dir_.folder("a folder")), TrashResult::Failed);
    EXPECT_TRUE(exists(dir_.at("a folder")));
}

// A trash on another file system never takes the file (it would be a copy
// and a delete): the window then asks before a delete for good.
TEST(TrashOtherFileSystem, SaysNoTrash)
{
    namespace fs = std::filesystem;
    TempFolder dir;
    const std::string demo = dir.file("demos/kept.ndm", "kept");
    std::error_code ec;
    // The process number keeps test programs running at the same time out of each other's folder.
    const fs::path otherData = fs::path("/dev/shm") / ("torvane-trash-" + std::to_string(::getpid()));
    struct stat demoStat {}, shmStat {};
    // Equal device numbers mean one file system, where a plain rename would work and the case
    // under test could not arise.
    if (::stat("/dev/shm", &shmStat) != 0 || ::stat(demo.c_str(), &demoStat) != 0 || shmStat.st_dev == demoStat.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    fs::create_directories(otherData, ec);
    {
        // The inner block ends the override, and so restores the variable, before the folder it
        // names is removed.
        testenv::EnvironmentOverride dataHome("XDG_DATA_HOME", otherData.string());
        EXPECT_EQ(platform::moveToTrash(demo), TrashResult::NoTrash);
    }
    fs::remove_all(otherData, ec);
    // Read after the other folder has been removed, so the content can only come from the original
    // place.
    EXPECT_EQ(readText(demo), "kept");
}

#endif

} // namespace
