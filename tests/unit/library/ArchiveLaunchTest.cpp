// A demo played straight from its archive: written out alone as the staged
// demo, then the same launch as a file's, with its record, cleanup and
// recovery; refused before any backup when it cannot be written out, and
// when the disk has no room for it; a cancel takes back what was staged.
// The archives are written here with libarchive's own writer.
#include "../LaunchWatchTestSupport.h"
#include "ArchiveSupport.h"

#include <ArchiveReader.h>
#include <EntryExtraction.h>
#include <GamePaths.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using librarytest::archiveBytes;
using librarytest::bigDemo;
using librarytest::Member;
using librarytest::Recipe;
using launchtest::kGame;
using launchtest::kOtherLauncher;
using launchtest::kThisLauncher;
using launchtest::FakeTimers;
using logic::LaunchRecord;
using logic::LaunchRecordFile;
using logic::LaunchWatch;
using testfolder::exists;
using testfolder::readText;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testui::RecordingUi;

const Recipe kZip{"zip", "zip", {}, ".zip", "zip:compression=deflate"};
// One solid block: the demo played comes after another one in it, which is
// decompressed first.
const Recipe kSolid7z{"7z (solid)", "7zip", {}, ".7z"};

const std::string kPlayed = "clan/finale.ndm";

class ArchiveLaunchTest : public launchtest::WatchFixture {
protected:
    // The archive holds a demo before the one played, and a file that is no demo.
    std::string writeArchive(const Recipe& recipe)
    {
        return game.temp.file(std::string("archives/tournoi 2008") + recipe.suffix, archiveBytes(recipe, members));
    }

    // The catalogue's row of the played demo, as the sync lists it.
    library::DemoRow rowOf(const std::string& archive)
    {
        library::DemoRow row;
        for (const library::ScannedEntry& scanned : library::scanArchive(archive).entries) {
            if (scanned.entry.path != kPlayed)
                continue;
            row.path = archive + platform::kSep + scanned.entry.path;
            row.name = scanned.entry.name;
            row.archive = archive;
            row.entry = scanned.entry.path;
            row.entryIndex = scanned.entry.index;
            row.size = scanned.entry.size.value_or(0);
            row.version = "1.4";
        }
        EXPECT_FALSE(row.archive.empty()) << "no entry " << kPlayed << " in " << archive;
        return row;
    }

    logic::StagingFields fieldsFor(const library::DemoRow& row, library::ArchiveProgressFn progress = {})
    {
        logic::StagingFields fields = game.stagingFields();
        fields.nomDemo = row.path;
        fields.archived = library::archivedDemo(row, std::move(progress));
        return fields;
    }

    std::string stagedDemo() const { return game.inGame("base/demos/TorvaneDemo.ndm"); }

    std::string extractionLine(const library::DemoRow& row, const std::string& outcome) const
    {
        return "Extraction de la démo " + row.entry + " de l'archive " + row.archive + " dans le répertoire " +
            stagedDemo() + " " + outcome;
    }

    // Nothing of a launch is left: no staged file, no backup, no record, no game.
    void expectNothingStaged(const LaunchWatch& watcher)
    {
        EXPECT_FALSE(exists(stagedDemo()));
        EXPECT_FALSE(exists(game.inGame("base/demo.cfg")));
        EXPECT_FALSE(exists(game.inGame("TorvaneSavCFG")));
        EXPECT_FALSE(exists(recordPath));
        EXPECT_FALSE(watcher.followsALaunch());
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    }

    const std::string played = bigDemo(700 * 1024 + 3, "valley");
    const std::vector<Member> members{
        {"intro.ndm", bigDemo(1024 * 1024, "ark")},
        {"readme.txt", "not a demo"},
        {kPlayed, played},
    };
};

// The entry is written out byte for byte where a copy would go, before the
// backup; the record says it is an extraction from then on; the game plays
// it; the cleanup removes it like a copied demo, and the archive is left as
// it was.
TEST_F(ArchiveLaunchTest, AnEntryIsPlayedFromItsArchiveAndRemovedAfterTheGame)
{
    for (const Recipe& recipe : {kZip, kSolid7z}) {
        SCOPED_TRACE(recipe.label);
        const std::string archive = writeArchive(recipe);
        const std::string archiveBefore = readText(archive);
        const library::DemoRow row = rowOf(archive);
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        LaunchWatch caseWatch{caseUi, caseTimers, control(kThisLauncher), recordPath};
        std::optional<LaunchRecord> duringExtraction;

        const auto staging = caseWatch.launch(fieldsFor(row, [&](const library::ArchiveProgress& now) {
                                                  if (now.entryBytes > 0 && !duringExtraction)
                                                      duringExtraction = LaunchRecordFile(recordPath).read().record;
                                                  return true;
                                              }),
                                              true);

        ASSERT_TRUE(staging && staging->ok);
        EXPECT_EQ(readText(stagedDemo()), played);
        ASSERT_TRUE(duringExtraction);
        EXPECT_EQ(duringExtraction->archive, archive);
        EXPECT_EQ(duringExtraction->entry, kPlayed);
        EXPECT_THAT(duringExtraction->staged, ElementsAre(stagedDemo()));
        EXPECT_FALSE(duringExtraction->backupMade);
        const LaunchRecord launched = record().record;
        EXPECT_EQ(launched.nomDemo, row.path);
        EXPECT_EQ(launched.archive, archive);
        EXPECT_THAT(launched.staged, ElementsAre(game.inGame("base/demo.cfg"), stagedDemo()));
        // Written out before anything was backed up.
        const auto extracted = std::find(caseUi.journal.begin(), caseUi.journal.end(), "log: " + extractionLine(row, "réussie"));
        const auto backedUp = std::find(caseUi.journal.begin(), caseUi.journal.end(), "log: Sauvegarde de 2 fichiers");
        EXPECT_LT(extracted, backedUp);
        EXPECT_EQ(started.size(), 1u);
        EXPECT_THAT(caseUi.messages, IsEmpty());

        caseWatch.Timer2Timer();
        processes.set(kGame, false);
        const auto cleanup = caseWatch.Timer1Timer();

        ASSERT_TRUE(cleanup);
        EXPECT_TRUE(cleanup->ok);
        EXPECT_EQ(caseUi.lines.back(), "Effacement de la démo " + kPlayed + " extraite de l'archive " + archive +
                                           " dans le répertoire " + stagedDemo() + " réussi");
        EXPECT_FALSE(exists(stagedDemo()));
        EXPECT_FALSE(exists(game.inGame("base/demo.cfg")));
        EXPECT_FALSE(exists(recordPath));
        EXPECT_EQ(readText(archive), archiveBefore);
        started.clear();
    }
}

// Too little room on the disk of the demos folder (the entry's size and the
// margin) is said with what is needed and where, and nothing is staged or
// backed up; exactly enough, or a disk that cannot tell, goes on.
TEST_F(ArchiveLaunchTest, TooLittleRoomIsSaidAndNothingIsStaged)
{
    const std::string archive = writeArchive(kZip);
    const library::DemoRow row = rowOf(archive);
    const std::uint64_t needed = played.size() + logic::kExtractionMarginBytes;
    struct Case {
        const char* what;
        std::optional<std::uint64_t> free;
        bool launched;
    };
    const Case cases[] = {
        {"one byte short", needed - 1, false},
        {"nothing free", 0, false},
        {"exactly enough", needed, true},
        {"a disk that cannot tell", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        LaunchWatch caseWatch{caseUi, caseTimers, control(kThisLauncher), recordPath};
        logic::StagingFields fields = fieldsFor(row);
        std::vector<std::string> asked;
        fields.archived->freeSpace = [&](const std::string& folder) {
            asked.push_back(folder);
            return c.free;
        };

        const auto staging = caseWatch.launch(fields, true);

        ASSERT_TRUE(staging);
        EXPECT_EQ(staging->ok, c.launched);
        EXPECT_THAT(asked, ElementsAre(game.inGame("base/demos") + platform::kSep));
        if (c.launched) {
            EXPECT_EQ(readText(stagedDemo()), played);
            EXPECT_THAT(caseUi.messages, IsEmpty());
            caseWatch.Timer2Timer();
            processes.set(kGame, false);
            ASSERT_TRUE(caseWatch.Timer1Timer());
            started.clear();
            continue;
        }
        const std::string message = "Pas assez de place pour extraire la démo " + kPlayed + " de l'archive " +
            archive + " : il faut 65 Mo libres dans " + game.inGame("base/demos") + platform::kSep +
            ", il n'en reste que " + std::to_string(*c.free >> 20) +
            " Mo. Libérez de la place sur ce disque, puis relancez la démo.";
        EXPECT_THAT(caseUi.messages, ElementsAre(message));
        EXPECT_EQ(caseUi.lines.back(), message);
        expectNothingStaged(caseWatch);
    }
}

// An entry that cannot be written out (its archive gone, changed since the
// sync, or damaged) is refused with the reason before anything is backed up
// or left in the demos folder; the player is told once.
TEST_F(ArchiveLaunchTest, AnEntryThatCannotBeWrittenOutIsRefusedBeforeAnyBackup)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& archive)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"the archive is gone", [](const std::string& archive) { std::filesystem::remove(platform::fsPath(archive)); },
         ""},
        {"the archive was changed since the sync",
         [this](const std::string& archive) {
             testfolder::writeText(archive, archiveBytes(kZip, {{"other.ndm", "x"}, {kPlayed + ".old", played}}));
         },
         "démo introuvable dans l'archive : elle a changé depuis sa lecture"},
        {"the demo's bytes are damaged",
         [](const std::string& archive) {
             // A byte of the played demo's data, which comes last, before
             // the archive's directory.
             std::string bytes = readText(archive);
             bytes[bytes.size() - 3000] ^= 0x55;
             testfolder::writeText(archive, bytes);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = writeArchive(kZip);
        const library::DemoRow row = rowOf(archive);
        c.spoil(archive);
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        LaunchWatch caseWatch{caseUi, caseTimers, control(kThisLauncher), recordPath};

        const auto staging = caseWatch.launch(fieldsFor(row), true);

        ASSERT_TRUE(staging);
        EXPECT_FALSE(staging->ok);
        ASSERT_EQ(caseUi.messages.size(), 1u);
        EXPECT_THAT(caseUi.messages[0], testing::StartsWith("La démo " + kPlayed +
                                                            " ne peut pas être extraite de l'archive " + archive + " :\n"));
        EXPECT_THAT(caseUi.messages[0], HasSubstr(c.reason));
        EXPECT_THAT(caseUi.messages[0], testing::EndsWith("Elle n'est pas lancée ; vos fichiers .cfg n'ont pas été touchés."));
        EXPECT_THAT(caseUi.lines.back(), testing::StartsWith(extractionLine(row, "a échoué : ")));
        expectNothingStaged(caseWatch);
    }
}

// A cancel while what comes before the demo is decompressed, or half-way
// through the demo, removes what was written so far and takes back the staging: no
// box, one line, nothing left.
TEST_F(ArchiveLaunchTest, ACancelRemovesTheHalfWrittenDemoAndTakesBackTheStaging)
{
    struct Case {
        const char* what;
        Recipe recipe;
        std::uint64_t cancelAtEntryBytes; // 0: at the first report
    };
    const Case cases[] = {
        {"before the demo, in a solid 7z", kSolid7z, 0},
        {"half-way through the demo, in a zip", kZip, 300 * 1024},
        {"half-way through the demo, in a solid 7z", kSolid7z, 300 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = writeArchive(c.recipe);
        const library::DemoRow row = rowOf(archive);
        RecordingUi caseUi;
        FakeTimers caseTimers{caseUi.journal};
        LaunchWatch caseWatch{caseUi, caseTimers, control(kThisLauncher), recordPath};
        std::optional<std::uint64_t> writtenSoFar;

        const auto staging = caseWatch.launch(fieldsFor(row,
                                                        [&](const library::ArchiveProgress& now) {
                                                            if (now.entryBytes < c.cancelAtEntryBytes)
                                                                return true;
                                                            writtenSoFar = std::filesystem::file_size(platform::fsPath(stagedDemo()));
                                                            return false;
                                                        }),
                                              true);

        ASSERT_TRUE(staging);
        EXPECT_FALSE(staging->ok);
        ASSERT_TRUE(writtenSoFar);
        if (c.cancelAtEntryBytes > 0) {
            EXPECT_GE(*writtenSoFar, c.cancelAtEntryBytes);
        }
        EXPECT_EQ(caseUi.lines.back(), extractionLine(row, "annulée : la démo n'est pas lancée"));
        EXPECT_THAT(caseUi.messages, IsEmpty());
        expectNothingStaged(caseWatch);
    }
}

// A launcher killed while it writes the demo out leaves the record (which
// lists the staged demo and says it is an extraction) and a part of the
// demo: the next launcher removes that part and the record, and leaves the
// .cfg files alone, no game having run. The kill is the files as they were
// at that moment (the record, the demo half written; nothing else was touched
// yet), put back after the launch was stopped there.
TEST_F(ArchiveLaunchTest, ALauncherKilledDuringTheExtractionLeavesNothingTheNextStartDoesNotClean)
{
    const std::string archive = writeArchive(kSolid7z);
    const library::DemoRow row = rowOf(archive);
    std::string recordAtTheKill;
    std::uintmax_t partAtTheKill = 0;
    processes.set(kThisLauncher, true);

    const auto staging = watch.launch(fieldsFor(row,
                                                [&](const library::ArchiveProgress& now) {
                                                    if (now.entryBytes < 300 * 1024)
                                                        return true;
                                                    recordAtTheKill = readText(recordPath);
                                                    partAtTheKill = std::filesystem::file_size(platform::fsPath(stagedDemo()));
                                                    EXPECT_FALSE(exists(game.inGame("TorvaneSavCFG")));
                                                    EXPECT_FALSE(exists(game.inGame("base/demo.cfg")));
                                                    return false;
                                                }),
                                      true);
    ASSERT_TRUE(staging && !staging->ok);
    ASSERT_GE(partAtTheKill, 300u * 1024);
    testfolder::writeText(recordPath, recordAtTheKill);
    testfolder::writeText(stagedDemo(), played.substr(0, partAtTheKill));
    processes.set(kThisLauncher, false);
    ASSERT_EQ(record().state, LaunchRecordFile::State::Valid);
    EXPECT_EQ(record().record.archive, archive);

    RecordingUi nextUi;
    FakeTimers nextTimers{nextUi.journal};
    LaunchWatch next{nextUi, nextTimers, control(kOtherLauncher), recordPath};
    EXPECT_EQ(next.recoverAbandonedLaunch(), LaunchWatch::Recovery::Finished);

    EXPECT_FALSE(exists(stagedDemo()));
    EXPECT_FALSE(exists(recordPath));
    EXPECT_FALSE(exists(game.inGame("TorvaneSavCFG")));
    EXPECT_EQ(readText(game.inGame("base/etqwconfig.cfg")), "base cfg");
    EXPECT_THAT(nextUi.lines, testing::Contains("Effacement de la démo " + kPlayed + " extraite de l'archive " +
                                                archive + " dans le répertoire " + stagedDemo() + " réussi"));
    ASSERT_EQ(nextUi.messages.size(), 1u);
    EXPECT_THAT(nextUi.messages[0], testing::EndsWith("Le jeu n'avait pas démarré : les fichiers copiés pour la démo "
                                                      "ont été retirés, vos fichiers .cfg n'avaient pas changé."));
}

// ------------------------------------------------------------ "Extraire vers…"

// A name from an archive becomes a file name every system takes, never a path.
TEST(SafeDemoFileName, KeepsTheLastPartAndReplacesWhatWindowsRefuses)
{
    struct Case {
        const char* entry;
        const char* name;
    };
    const Case cases[] = {
        {"finale.ndm", "finale.ndm"},
        {"clan/2008/Finale.NDM", "Finale.NDM"},
        {"..\\..\\Windows\\evil.ndm", "evil.ndm"},
        {"C:evil.ndm", "C_evil.ndm"},
        {"a<b>c:d\"e|f?g*h.ndm", "a_b_c_d_e_f_g_h.ndm"},
        {"tab\there.ndm", "tab_here.ndm"},
        {"CON.ndm", "_CON.ndm"},
        {"lpt1 .ndm", "_lpt1.ndm"},
        {"nul.tar.ndm", "_nul.tar.ndm"},
        {"console.ndm", "console.ndm"},
        {"dots....ndm", "dots.ndm"},
        {".ndm", "demo.ndm"},
        {"clan/", "demo.ndm"},
        {"no suffix", "no suffix.ndm"},
        {"\xef\xbf\xbd\xef\xbf\xbd.ndm", "\xef\xbf\xbd\xef\xbf\xbd.ndm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(library::safeDemoFileName(c.entry), c.name) << c.entry;

    // A long name is cut between two characters, keeping its suffix.
    std::string accents;
    for (int i = 0; i < 150; ++i)
        accents += "é";
    const std::string cut = library::safeDemoFileName(accents + ".ndm");
    EXPECT_LE(cut.size(), 204u);
    EXPECT_EQ(cut, accents.substr(0, 200) + ".ndm");
}

TEST(ExtractInto, WritesUnderAFreeNumberedNameAndNeverOverAFile)
{
    testfolder::TempFolder temp;
    const std::string content = bigDemo(100 * 1024, "quarry");
    const std::string archive = temp.file("tournoi.zip", archiveBytes(kZip, {{"a/demo.ndm", content}, {"b/demo.ndm", "b"}}));
    const std::string folder = temp.folder("Documents");
    temp.file("Documents/demo.ndm", "the player's own");
    temp.file("Documents/demo (2).ndm", "another of the player's");
    const library::ArchiveScan scan = library::scanArchive(archive);
    ASSERT_EQ(scan.entries.size(), 2u);
    library::DemoRow row;
    row.archive = archive;
    row.entry = scan.entries[0].entry.path;
    row.entryIndex = scan.entries[0].entry.index;

    const library::ExtractedFile first = library::extractInto(row, folder);
    const library::ExtractedFile second = library::extractInto(row, folder + platform::kSep);

    EXPECT_EQ(first.reason, "");
    EXPECT_EQ(first.path, temp.at("Documents/demo (3).ndm"));
    EXPECT_EQ(second.path, temp.at("Documents/demo (4).ndm"));
    EXPECT_EQ(readText(first.path), content);
    EXPECT_EQ(readText(second.path), content);
    EXPECT_EQ(readText(temp.at("Documents/demo.ndm")), "the player's own");
    EXPECT_EQ(readText(temp.at("Documents/demo (2).ndm")), "another of the player's");

    // An entry that cannot be read leaves no file and says why.
    row.entry = "a/gone.ndm";
    const library::ExtractedFile gone = library::extractInto(row, folder);
    EXPECT_EQ(gone.path, "");
    EXPECT_NE(gone.reason, "");
    EXPECT_EQ(testfolder::namesIn(folder).size(), 4u);
}

} // namespace
