// The sync over archives: each demo inside an archive below a root is a row
// read as the same file on disk; an unchanged archive is not read again, a
// changed one is read again whole, and the player's data follows the demos
// as it does for files.
#include "ArchiveSupport.h"
#include "LibraryFixture.h"

#include <ArchiveReader.h>
#include <Fingerprint.h>
#include <RowText.h>

#include <DemoScannerReport.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

namespace {

using library::DemoRow;
using library::DemoState;
using librarytest::archiveBytes;
using librarytest::archiveRecipes;
using librarytest::demoText;
using librarytest::Member;
using librarytest::Recipe;
using librarytest::singleFileRecipes;

// The three helpers below pick from archiveRecipes() by position: 0 is the deflated zip here, 2
// the solid 7z and 5 the gzipped tar. A recipe inserted ahead of them in that list would quietly
// change the format under test, with no failure to compile.
const Recipe& zipRecipe()
{
    return archiveRecipes()[0];
}

// Position 2 is the 7z recipe without options, so the writer's default compression applies;
// position 3 is the deflate one.
const Recipe& sevenZipRecipe()
{
    return archiveRecipes()[2];
}

// Position 5 is a pax tar through the gzip filter, the one of the three helpers whose recipe has a
// filter.
const Recipe& tarGzRecipe()
{
    return archiveRecipes()[5];
}

// Adds archives to the library fixture. Each is built whole in memory by archiveBytes and then
// written below the root, so a test can choose its exact members and compare the rows with the
// same strings.
class ArchiveSyncTest : public librarytest::LibraryFixture {
public:
    // An archive below the root, given with '/'.
    std::string putArchive(const std::string& relative, const Recipe& recipe, const std::vector<Member>& members)
    {
        // The path returned is the one on disk, which the tests compare with a row's `archive`, so
        // it must be used as it comes and not be rebuilt with '/'.
        return temp.file("root/" + relative, archiveBytes(recipe, members));
    }

    // The archive written again, with a time ten seconds after its last.
    void rewriteArchive(const std::string& relative, const Recipe& recipe, const std::vector<Member>& members)
    {
        // The old time has to be read before the file is written, since writing replaces it.
        const auto path = testfolder::fsPath(temp.at("root/" + relative));
        const auto time = std::filesystem::last_write_time(path);
        putArchive(relative, recipe, members);
        // An archive with the same size and time counts as unchanged. A rewrite within the clock's
        // resolution could give both again, so the time is pushed forward by a clear step instead
        // of being left to the clock.
        std::filesystem::last_write_time(path, time + std::chrono::seconds(10));
    }

    // The row key of an entry of an archive below the root, both given with '/'.
    std::string entryKey(const std::string& archive, const std::string& entry)
    {
        // Only the join between archive and entry uses the platform's separator; inside the entry
        // '/' stays as the archive stores it. This is the form of DemoRow::path, whereas the keys
        // of rowsByPath() are relative to the root and use '/'.
        return temp.at("root/" + archive) + platform::kSep + entry;
    }
};

// ---------------------------------------------------------------- rows

TEST_F(ArchiveSyncTest, EachDemoInsideAnArchiveIsARowReadAsTheSameFileOnDisk)
{
    // This string goes both into the zip and into a plain file, which is what makes the two rows
    // copies of each other at the end.
    const std::string finale = demoText("ETQW 1.4 pigmod maps/valley", 5000);
    const std::string top = demoText("ETQW 1.3 maps/ark");
    const std::string deep = demoText("maps/sewer");
    // At 200 KiB the content is well past 64 KiB. bigDemo puts "maps/" in the last five bytes
    // before that edge and "quarry" right after it, so a reader that loses bytes between two
    // blocks would break the map name or the fingerprint.
    const std::string single = librarytest::bigDemo(200 * 1024, "quarry");
    const std::string zip = putArchive("2008/tournoi2008.zip", zipRecipe(),
                                       {{"finale/demo.ndm", finale}, {"notes.txt", "pas une démo"}, {"top.ndm", top}});
    const std::string sevenZip = putArchive("vieux.7z", sevenZipRecipe(), {{"a/b/deep.ndm", deep}});
    // The raw format keeps no member names, so "data" is not what the row shows: its entry is
    // expected to be the archive's own name without ".gz", seule.ndm.
    const std::string gz = putArchive("seule.ndm.gz", singleFileRecipes()[0], {{"data", single}});
    // A name that says zip over content that is none: no archive, no line.
    temp.file("root/faux.zip", "pas une archive");
    // The plain file has no archive and so is not in the `expected` table; it accounts for the
    // fifth scan and for the one row added to the count.
    const std::string unpacked = temp.file("root/unpacked/demo.ndm", finale);
    open();
    const library::SyncResult result = sync();
    // Two demos in the zip, one in the 7z, one in the gz and the unpacked file make five.
    // notes.txt and faux.zip are not scanned as demos.
    EXPECT_EQ(result.scanned, 5u);
    EXPECT_EQ(catalogue->archiveProblems(), std::vector<std::string>{});

    struct Expected {
        std::string archive;
        std::string entry;
        std::size_t entryIndex;
        const std::string* content;
        DemoState state;
        std::string folder;
    };
    // entryIndex counts every member of the archive, demo or not: notes.txt takes 1 in the zip, so
    // top.ndm is 2. The states follow the text: version 1.4 is Playable, 1.3 is OtherVersion, and
    // a demo with only a map is NoVersion.
    const std::vector<Expected> expected{
        {zip, "finale/demo.ndm", 0, &finale, DemoState::Playable, "tournoi2008.zip › finale"},
        {zip, "top.ndm", 2, &top, DemoState::OtherVersion, "tournoi2008.zip"},
        {sevenZip, "a/b/deep.ndm", 0, &deep, DemoState::NoVersion, "vieux.7z › a/b"},
        {gz, "seule.ndm", 0, &single, DemoState::Playable, "seule.ndm.gz"},
    };
    const auto rows = rowsByPath();
    ASSERT_EQ(rows.size(), expected.size() + 1);
    const std::vector<library::Root> roots = catalogue->roots();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.entry);
        // The row is looked up by its archive and entry fields, not by its key, so that the check
        // of `path` below is a test of its own.
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& item) {
            return item.second.archive == e.archive && item.second.entry == e.entry;
        });
        ASSERT_NE(found, rows.end());
        const DemoRow& row = found->second;
        EXPECT_EQ(row.path, e.archive + platform::kSep + e.entry);
        EXPECT_EQ(row.name, std::filesystem::path(e.entry).filename().string());
        EXPECT_EQ(row.entryIndex, e.entryIndex);
        EXPECT_EQ(row.root, root);
        EXPECT_EQ(row.size, e.content->size());
        EXPECT_EQ(row.state, e.state);
        EXPECT_EQ(row.fingerprint, library::fingerprintOf(*e.content));
        EXPECT_EQ(library::folderInRoot(row, roots), e.folder);
        // What the launch from an archive finds the entry by.
        library::ArchiveEntry entry;
        entry.index = row.entryIndex;
        entry.path = row.entry;
        // The row's id goes into the file name, so no extraction can land on the file of an
        // earlier one and pass on its content.
        const std::string target = temp.at("staged-" + std::to_string(row.id) + ".ndm");
        // An empty string is success; otherwise the text returned shows up in the failure.
        EXPECT_EQ(library::extractEntry(row.archive, entry, target), "");
        EXPECT_EQ(testfolder::readText(target), *e.content);
    }
    // The same demo unpacked beside its archive is a copy of it.
    const auto copies = catalogue->duplicatesOf(rows.at("unpacked/demo.ndm").id);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].path, entryKey("2008/tournoi2008.zip", "finale/demo.ndm"));
}

// An entry that cannot be read is a row that says why; what is no demo or
// cannot be read at all is one line for the archive.
TEST_F(ArchiveSyncTest, WhatCannotBeReadIsAnUnreadableRowOrOneLineForItsArchive)
{
    const std::string inner = archiveBytes(zipRecipe(), {{"x.ndm", demoText("ETQW 1.4")}});
    // A plain tar is used because it can hold a symbolic link beside ordinary files. The link
    // becomes a row because its name is a demo's, while inner.zip is no demo and can only give a
    // line for the archive.
    const std::string mixed = putArchive("mixed.tar", archiveRecipes()[4],
                                         {{"inner.zip", inner},
                                          {"lien.ndm", "", AE_IFLNK, "ailleurs.ndm"},
                                          {"ok.ndm", demoText("ETQW 1.4 maps/island")}});
    const std::string whole7z = archiveBytes(sevenZipRecipe(), {{"perdue.ndm", demoText("ETQW 1.2")}});
    // A 7z keeps the list of its entries at its end. Half the file therefore has no names to make
    // rows from, and perdue.ndm appears only through the line about its archive.
    const std::string cut = temp.file("root/coupee.7z", whole7z.substr(0, whole7z.size() / 2));
    // An empty file gives neither a row nor a line: the counts of two rows and two problems below
    // both leave it out.
    temp.file("root/vide.zip", "");
    open();
    sync();

    const auto rows = rowsByPath();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at("mixed.tar/ok.ndm").state, DemoState::Playable);
    EXPECT_EQ(rows.at("mixed.tar/lien.ndm").state, DemoState::Unreadable);
    EXPECT_EQ(rows.at("mixed.tar/lien.ndm").reason, library::archivereason::kLink);
    const std::vector<std::string> problems = catalogue->archiveProblems();
    ASSERT_EQ(problems.size(), 2u);
    // Only the start is compared, the path and " : ", because the rest is the reader's own error
    // text. The positions also fix the order of the lines: coupee.7z comes before mixed.tar.
    EXPECT_EQ(problems[0].rfind(cut + " : ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1], mixed + " › inner.zip : " + library::archivereason::kNestedArchive);

    // Told again after a sync that does not read them again.
    EXPECT_EQ(sync().archivesRead, 0u);
    // The lines have to be kept from the first sync, as nothing was opened this time that could
    // produce them anew.
    EXPECT_EQ(catalogue->archiveProblems(), problems);
}

TEST_F(ArchiveSyncTest, EncryptedEntriesAreUnreadableRowsThatSaySo)
{
    // The probe asks the libarchive in use whether it accepts the encryption option, so a build
    // without it skips the test instead of failing.
    const Recipe* encrypted = librarytest::zipcryptRecipe();
    if (!encrypted)
        GTEST_SKIP() << "this libarchive writes no encrypted zip (zip:encryption=zipcrypt refused)";
    // Zip encryption covers the content and not the names, which is why both entries can still be
    // listed as rows under their own names.
    temp.file("root/secret.zip",
              archiveBytes(*encrypted, {{"a.ndm", demoText("ETQW 1.4")}, {"b.ndm", demoText("ETQW 1.3")}}, "motdepasse"));
    open();
    sync();
    const auto rows = rowsByPath();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& [path, row] : rows) {
        EXPECT_EQ(row.state, DemoState::Unreadable) << path;
        EXPECT_EQ(row.reason, library::archivereason::kPassword) << path;
        // Without the password there is no content to take a fingerprint from, so it stays empty.
        EXPECT_EQ(row.fingerprint, "") << path;
    }
}

// ---------------------------------------------------------------- second sync

class ArchiveChangeTest;
using ArchiveChange = std::function<void(ArchiveChangeTest&)>;

// One change made between two syncs and what the second must report. The counts are those of the
// second sync alone, and `states` is compared as a whole, so a row too many fails as surely as one
// too few.
struct ArchiveCase {
    const char* name;
    ArchiveChange change;
    std::map<std::string, DemoState> states; // every row after the second sync
    std::size_t archivesRead, moved;
    std::string dataOn; // the row that keeps a.ndm's id and player data
    bool problem;       // a line for the archive
};

// GoogleTest finds this function by the type of its argument and uses it to print the parameter.
// Without it, a failing case would be shown as raw bytes.
void PrintTo(const ArchiveCase& c, std::ostream* out)
{
    *out << c.name;
}

// These are paths below the root with '/', which serve both as arguments of the file helpers and
// as keys of rowsByPath().
constexpr const char* kZip = "clan.zip";
constexpr const char* kA = "clan.zip/finale/a.ndm";
constexpr const char* kB = "clan.zip/b.ndm";

// The helpers, and `sync` declared again here, are public because the lambdas of the case table
// call them from outside the class.
class ArchiveChangeTest : public ArchiveSyncTest, public ::testing::WithParamInterface<ArchiveCase> {
public:
    // The three contents differ from one another, so a demo that moved can be told by its content
    // and never be taken for another.
    const std::string a = demoText("ETQW 1.4 maps/valley", 3000);
    const std::string b = demoText("ETQW 1.3 maps/sewer", 4000);
    const std::string c = demoText("ETQW 1.4 maps/canyon", 5000);

    std::string at(const std::string& relative) { return temp.at("root/" + relative); }
    void write(const std::string& relative, const std::string& content) { temp.file("root/" + relative, content); }
    void move(const std::string& from, const std::string& to)
    {
        librarytest::moveFile(temp.at("root/" + from), temp.at("root/" + to));
    }
    void remove(const std::string& relative) { std::filesystem::remove(testfolder::fsPath(temp.at("root/" + relative))); }
    void moveRoot(const std::string& from, const std::string& to)
    {
        std::filesystem::rename(testfolder::fsPath(temp.at(from)), testfolder::fsPath(temp.at(to)));
    }
    using ArchiveSyncTest::sync;
};

// Each case starts from clan.zip holding finale/a.ndm (1.4, Playable) and b.ndm (1.3,
// OtherVersion), already synced once. After the change come the states, archives read, rows moved,
// the row that keeps the data, and whether the archive has a line.
const ArchiveCase kArchiveCases[] = {
    // Not read again: what it holds now would make both rows unreadable.
    {"UnchangedSizeAndTime",
     [](ArchiveChangeTest& t) {
         const auto path = testfolder::fsPath(t.at(kZip));
         const auto time = std::filesystem::last_write_time(path);
         // The same number of bytes, then the old time put back: both signs of a change are hidden
         // although the content is now useless. Rows that keep their states prove that the file
         // was not opened.
         t.write(kZip, std::string(std::filesystem::file_size(path), 'z'));
         std::filesystem::last_write_time(path, time);
     },
     {{kA, DemoState::Playable}, {kB, DemoState::OtherVersion}}, 0, 0, kA, false},
    {"RewrittenWithAnEntryGoneAndOneNew",
     [](ArchiveChangeTest& t) { t.rewriteArchive(kZip, zipRecipe(), {{"finale/a.ndm", t.a}, {"c.ndm", t.c}}); },
     {{kA, DemoState::Playable}, {kB, DemoState::Absent}, {"clan.zip/c.ndm", DemoState::Playable}}, 1, 0, kA, false},
    {"EntryRenamedInside",
     [](ArchiveChangeTest& t) {
         // Only a.ndm changes its name, so one row moves; b.ndm is found again under its own path
         // and does not count.
         t.rewriteArchive(kZip, zipRecipe(), {{"finale/renommee.ndm", t.a}, {"b.ndm", t.b}});
     },
     {{"clan.zip/finale/renommee.ndm", DemoState::Playable}, {kB, DemoState::OtherVersion}}, 1, 1,
     "clan.zip/finale/renommee.ndm", false},
    {"ArchiveRenamed", [](ArchiveChangeTest& t) { t.move(kZip, "clan-2008.zip"); },
     {{"clan-2008.zip/finale/a.ndm", DemoState::Playable}, {"clan-2008.zip/b.ndm", DemoState::OtherVersion}}, 1, 2,
     "clan-2008.zip/finale/a.ndm", false},
    {"ArchiveMovedAndRepackedAs7z",
     [](ArchiveChangeTest& t) {
         // The old path is gone and the same two contents turn up under a new one in another
         // format. Both rows move, which shows that the match is on the demo's content and not on
         // the archive's bytes.
         t.remove(kZip);
         t.putArchive("vieux/clan.7z", sevenZipRecipe(), {{"finale/a.ndm", t.a}, {"b.ndm", t.b}});
     },
     {{"vieux/clan.7z/finale/a.ndm", DemoState::Playable}, {"vieux/clan.7z/b.ndm", DemoState::OtherVersion}}, 1, 2,
     "vieux/clan.7z/finale/a.ndm", false},
    {"ArchiveDeleted", [](ArchiveChangeTest& t) { t.remove(kZip); },
     {{kA, DemoState::Absent}, {kB, DemoState::Absent}}, 0, 0, kA, false},
    {"ArchiveDeletedItsDemoUnpacked",
     [](ArchiveChangeTest& t) {
         // The demo leaves its archive for a plain file: its row moves with no archive read, while
         // b.ndm, found nowhere, turns Absent.
         t.remove(kZip);
         t.write("finale/a.ndm", t.a);
     },
     {{"finale/a.ndm", DemoState::Playable}, {kB, DemoState::Absent}}, 0, 1, "finale/a.ndm", false},
    // Cut in its first entry: neither demo can be read, both rows stay.
    {"ArchiveCut",
     [](ArchiveChangeTest& t) {
         // The first 100 bytes still begin as a zip does, so the file counts as a damaged archive
         // and has a line. In the next case the content is plain text, no archive at all, and the
         // rows are unreadable without one.
         t.write(kZip, testfolder::readText(t.at(kZip)).substr(0, 100));
     },
     {{kA, DemoState::Unreadable}, {kB, DemoState::Unreadable}}, 1, 0, kA, true},
    {"ReplacedByNoArchive",
     [](ArchiveChangeTest& t) { t.write(kZip, "plus une archive"); },
     {{kA, DemoState::Unreadable}, {kB, DemoState::Unreadable}}, 1, 0, kA, false},
    {"RootOffline", [](ArchiveChangeTest& t) { t.moveRoot("root", "root-away"); },
     {{kA, DemoState::Offline}, {kB, DemoState::Offline}}, 0, 0, kA, false},
    {"RootBack",
     [](ArchiveChangeTest& t) {
         // The sync in the middle sets the rows Offline, so the one measured must bring them back.
         // Renaming the root leaves the archive's size and time as they were, hence no archive to
         // read.
         t.moveRoot("root", "root-away");
         t.sync();
         t.moveRoot("root-away", "root");
     },
     {{kA, DemoState::Playable}, {kB, DemoState::OtherVersion}}, 0, 0, kA, false},
};

TEST_P(ArchiveChangeTest, SecondSyncReadsOnlyWhatChangedAndTheDataFollowsItsDemo)
{
    const ArchiveCase& c = GetParam();
    putArchive(kZip, zipRecipe(), {{"finale/a.ndm", a}, {"b.ndm", b}});
    open();
    EXPECT_EQ(sync().archivesRead, 1u);
    // A copy taken before the change; its id is what later shows that the row was carried over and
    // not made again.
    const DemoRow first = rowsByPath().at(kA);
    // Only a.ndm is given a favourite, a tag and a note, so the loop below can check both that its
    // row keeps them and that no other row gets them.
    catalogue->setFavourite({first.id}, true);
    catalogue->setTags({first.id}, {"finale"});
    catalogue->setNote({first.id}, "belle partie");

    c.change(*this);
    const library::SyncResult result = sync();
    EXPECT_EQ(result.archivesRead, c.archivesRead);
    EXPECT_EQ(result.moved, c.moved);

    // Called after the second and again after the third sync, so it asks the catalogue each time
    // instead of keeping an earlier answer.
    const auto statesNow = [&] {
        std::map<std::string, DemoState> states;
        for (const auto& [path, row] : rowsByPath())
            states[path] = row.state;
        return states;
    };
    EXPECT_EQ(statesNow(), c.states);
    for (const auto& [path, row] : rowsByPath()) {
        if (path == c.dataOn) {
            EXPECT_EQ(row.id, first.id);
            EXPECT_TRUE(row.favourite);
            EXPECT_EQ(row.tags, std::vector<std::string>{"finale"});
            EXPECT_EQ(row.note, "belle partie");
        } else {
            EXPECT_FALSE(row.favourite || !row.tags.empty() || !row.note.empty()) << path;
        }
    }
    EXPECT_EQ(!catalogue->archiveProblems().empty(), c.problem);

    // Whatever the second sync found, a third one has nothing to read again.
    const library::SyncResult third = sync();
    EXPECT_EQ(third.archivesRead, 0u);
    // The counts are unsigned, so a sum of zero means that each of them is zero.
    EXPECT_EQ(third.scanned + third.moved + third.gone, 0u);
    EXPECT_EQ(statesNow(), c.states);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Library, ArchiveChangeTest, ::testing::ValuesIn(kArchiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The game user folder moved with the Documents folder: the rows of its
// archives follow, their archive named at its new place, ids and data kept.
TEST_F(ArchiveSyncTest, RowsFollowTheirArchiveWhenTheGameFolderMoves)
{
    putArchive("base/demos/clan.zip", zipRecipe(), {{"finale/a.ndm", demoText("ETQW 1.4 maps/ark")}});
    open();
    sync();
    const DemoRow before = catalogue->rows().at(0);
    catalogue->setFavourite({before.id}, true);
    // The catalogue is let go before the folder is moved and before the same `file` is opened
    // again with the new root.
    catalogue.reset();
    const std::string moved = temp.at("nouveaux-documents/jeu");
    // A rename does not create the folders above its target, so they have to exist first.
    std::filesystem::create_directories(testfolder::fsPath(moved).parent_path());
    std::filesystem::rename(testfolder::fsPath(root), testfolder::fsPath(moved));
    catalogue = openAnother(file, moved);
    const std::string zip = moved + platform::kSep + "base" + platform::kSep + "demos" + platform::kSep + "clan.zip";
    // An ASSERT leaves only the lambda it stands in. It is there to keep rows[0] from being read
    // when there is no row.
    const auto check = [&] {
        const auto rows = catalogue->rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, before.id);
        EXPECT_EQ(rows[0].archive, zip);
        EXPECT_EQ(rows[0].path, zip + platform::kSep + "finale/a.ndm");
        EXPECT_TRUE(rows[0].favourite);
        EXPECT_EQ(rows[0].state, DemoState::Playable);
    };
    // Checked before any sync: opening the catalogue with the new root must be enough to correct
    // the archive and path of the row.
    check();
    // Its archive is read again at its new place, into the same row.
    EXPECT_EQ(sync().archivesRead, 1u);
    check();
}

// ---------------------------------------------------------------- progress, cancel

TEST_F(ArchiveSyncTest, ProgressCountsTheArchivesBytes)
{
    // Adds up the sizes of the files on disk, compressed as they are, since progress is measured
    // in those bytes and not in the unpacked ones.
    std::uint64_t bytes = 0;
    // Odd numbers give a zip and even ones a tar.gz, three of each, with five demos apiece. With
    // the plain file that makes 31 demos in 7 files.
    for (int i = 0; i < 6; ++i) {
        std::vector<Member> members;
        // i * 10 + d differs for each demo, from 0 to 54, so no two have the same text.
        for (int d = 0; d < 5; ++d)
            members.push_back({"d" + std::to_string(d) + ".ndm", demoText("ETQW 1.4 " + std::to_string(i * 10 + d))});
        const std::string path = putArchive("a" + std::to_string(i) + (i % 2 ? ".zip" : ".tar.gz"),
                                            i % 2 ? zipRecipe() : tarGzRecipe(), members);
        bytes += testfolder::readText(path).size();
    }
    bytes += testfolder::readText(demo("plain.ndm", "ETQW 1.2")).size();
    open();
    librarytest::RecordingObserver observer;
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(catalogue->sync(observer, cancel).scanned, 31u);

    // Stops here if there are fewer than two reports, as front() and back() need one and the
    // comparison below needs a pair.
    ASSERT_GE(observer.reports.size(), 2u);
    // An archive counts as one file however many demos it holds: six archives and one plain demo.
    EXPECT_EQ(observer.reports.front().filesTotal, 7u);
    EXPECT_EQ(observer.reports.front().bytesTotal, bytes);
    for (std::size_t i = 1; i < observer.reports.size(); ++i) {
        // The bytes done may stand still between two reports but not fall, nor go past the total,
        // even when files of several kinds are read.
        EXPECT_GE(observer.reports[i].bytesDone, observer.reports[i - 1].bytesDone);
        EXPECT_LE(observer.reports[i].bytesDone, bytes);
    }
    EXPECT_EQ(observer.reports.back().filesDone, 7u);
    EXPECT_EQ(observer.reports.back().bytesDone, bytes);
    EXPECT_EQ(observer.changed.size(), 31u);
}

// Cancelled while archives are read, a sync leaves each archive's rows all
// written, with the archive taken for read, or none and the archive read
// by the next sync.
TEST_F(ArchiveSyncTest, CancelledSyncLeavesEachArchiveWholeOrUnread)
{
    constexpr std::size_t kArchives = 6;
    constexpr std::size_t kEntries = 10;
    // As many files as a batch holds: the workers go on to the archives as
    // the batch that cancels is written.
    constexpr std::size_t kFiles = 64;
    for (std::size_t i = 0; i < kFiles; ++i)
        demo("d" + std::to_string(i) + ".ndm", "ETQW 1.4");
    for (std::size_t i = 0; i < kArchives; ++i) {
        // Bytes that hardly compress: the pass is no bomb.
        std::vector<Member> members;
        // The sizes run from 67584 to 67643 and no two are equal, so the 60 demos all differ. Each
        // is also larger than the 64 KiB edge bigDemo needs for its middle marker.
        for (std::size_t d = 0; d < kEntries; ++d)
            members.push_back({"e" + std::to_string(d) + ".ndm", librarytest::bigDemo(66 * 1024 + i * kEntries + d, "ark")});
        putArchive("lot" + std::to_string(i) + ".7z", sevenZipRecipe(), members);
    }
    // Cancels from inside the sync by setting the very flag the sync was given, so the moment
    // depends on the progress made and not on a delay.
    class CancelOnceSomeAreWritten : public library::SyncObserver {
    public:
        explicit CancelOnceSomeAreWritten(std::atomic<bool>& cancel) : cancel_(cancel) {}
        void progress(const library::SyncProgress& progress) override
        {
            // A report with nothing done yet must not cancel, or the sync could stop before it had
            // written a row and the test would show little.
            if (progress.filesDone > 0)
                cancel_ = true;
        }

    private:
        std::atomic<bool>& cancel_;
    };
    open();
    std::atomic<bool> cancel{false};
    CancelOnceSomeAreWritten observer(cancel);
    const library::SyncResult cancelled = catalogue->sync(observer, cancel);
    EXPECT_TRUE(cancelled.cancelled);

    std::map<std::string, std::size_t> rowsOf;
    // Plain demos have an empty `archive` and are left out, so the map holds only archives with at
    // least one row.
    for (const DemoRow& row : catalogue->rows())
        if (!row.archive.empty())
            ++rowsOf[row.archive];
    // An archive in the map must have all ten of its rows. How many archives got that far depends
    // on timing and is not checked.
    for (const auto& [archive, count] : rowsOf)
        EXPECT_EQ(count, kEntries) << archive;
    const library::SyncResult finished = sync();
    // The next sync reads just the archives without rows: if two were written before the cancel,
    // it reads four. A larger number would mean that a written archive was not remembered as read.
    EXPECT_EQ(finished.archivesRead, kArchives - rowsOf.size());
    // Whatever the first sync left, the end is the same: 64 plain demos and 60 in archives, 124
    // rows with none twice.
    EXPECT_EQ(catalogue->rows().size(), kFiles + kEntries * kArchives);
}

// ---------------------------------------------------------------- texts

TEST_F(ArchiveSyncTest, FilterFindsTheArchivesFolderNameAndTheEntrysFolder)
{
    putArchive("2008/tournoi2008.zip", zipRecipe(), {{"finale/demo.ndm", demoText("ETQW 1.4")}});
    demo("2009/finale/autre.ndm", "ETQW 1.4 maps/ark");
    open();
    sync();
    // Names come back in the order of the query, sorted by name, so the lists below check the
    // order as well as the matches.
    const auto matches = [&](const std::string& text) {
        std::vector<std::string> names;
        for (const DemoRow& row : catalogue->query(library::Filter(text), library::Column::Name, true))
            names.push_back(row.name);
        return names;
    };
    // The second demo lies in 2009 and in a real folder named finale, so 2008 must leave it out
    // while "finale" must find both.
    EXPECT_EQ(matches("dossier:2008"), std::vector<std::string>{"demo.ndm"});
    EXPECT_EQ(matches("dossier:tournoi2008.zip"), std::vector<std::string>{"demo.ndm"});
    EXPECT_EQ(matches("tournoi"), std::vector<std::string>{"demo.ndm"});
    EXPECT_EQ(matches("dossier:finale"), (std::vector<std::string>{"autre.ndm", "demo.ndm"}));
    // The quotes keep the spaces within one value. The text spans the archive's name and the
    // folder inside it, which the plain folder finale cannot match.
    EXPECT_EQ(matches("dossier:\"zip › finale\""), std::vector<std::string>{"demo.ndm"});
}

// The export names the archive and the entry; an import takes the data back
// by the row's path, and the older objects without them are read as before.
TEST_F(ArchiveSyncTest, ExportNamesTheArchiveAndEntryAndTheImportTakesTheDataBack)
{
    const std::string zip = putArchive("clan.zip", zipRecipe(), {{"finale/a.ndm", demoText("ETQW 1.4 maps/ark")}});
    open();
    sync();
    const DemoRow row = catalogue->rows().at(0);
    catalogue->setNote({row.id}, "la finale");
    std::ostringstream exported;
    catalogue->exportJson(exported);
    const std::string line = exported.str();
    // The "}" added to the searched text requires the archive and the entry to be the last fields
    // of the row's object.
    EXPECT_NE(line.find(library::archiveEntryJson(zip, "finale/a.ndm") + "}"), std::string::npos) << line;
    EXPECT_EQ(library::archiveEntryJson(zip, "finale/a.ndm"),
              ",\"archive\":" + logic::jsonString(zip) + ",\"entry\":\"finale/a.ndm\"");

    // The note is emptied before each import, so finding it again can only be the work of the
    // import.
    catalogue->setNote({row.id}, "");
    std::istringstream in(line);
    EXPECT_EQ(catalogue->importJson(in).matched, 1u);
    EXPECT_EQ(catalogue->rows().at(0).note, "la finale");

    catalogue->setNote({row.id}, "");
    // An object with just a path and a note, and no archive or entry: the path alone, archive and
    // entry joined, has to find the row.
    std::istringstream older("{\"path\":" + logic::jsonString(row.path) + ",\"note\":\"d'avant\"}\n");
    EXPECT_EQ(catalogue->importJson(older).matched, 1u);
    EXPECT_EQ(catalogue->rows().at(0).note, "d'avant");
}

} // namespace
