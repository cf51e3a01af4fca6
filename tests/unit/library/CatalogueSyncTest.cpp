// The sync's decisions: what it scans, keeps, follows and marks, and how it
// walks the roots.
#include "LibraryFixture.h"

#include <Fingerprint.h>

#include <functional>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using library::DemoState;
using librarytest::LibraryFixture;

// What a case does to the library between the first sync and the second
// (which the case may run itself, as often as it needs). What it returns is
// kept alive across the second sync (an open file, for instance).
class SyncDecisionTest;
using Change = std::function<std::shared_ptr<void>(SyncDecisionTest&)>;

// One row of the table that SecondSyncDecidesAsTheFilesChanged runs through. The paths in it are
// relative to the fixture's root and written with '/', as rowsByPath gives them.
struct SyncCase {
    const char* name;
    Change change;
    std::map<std::string, DemoState> states; // every row after the second sync
    // Compared with the second sync's result alone; what a sync run inside `change` counted is not
    // in them. A moved file counts twice, as scanned and as moved: "Moved" expects 1, 2, 1, 0, one
    // file read at its new path and followed, two left as they were.
    std::size_t scanned, unchanged, moved, gone;
    // Looked up with at() in the rows after the second sync, so it has to be one of the keys of
    // `states`; a path missing there would throw instead of failing a comparison.
    std::string dataOn;    // the row that keeps a.ndm's id and player data
    std::string duplicate; // the row duplicatesOf(a.ndm's row) gives, "" none
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failed case; without it the struct would be shown as raw bytes.
void PrintTo(const SyncCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr const char* kA = "base/demos/a.ndm";
constexpr const char* kB = "pigmod/demos/b.ndm";
constexpr const char* kC = "c.ndm";

// Its helpers are public, and sync is made public again below, because the cases' changes are
// lambdas and free functions outside the class that act on the running test.
class SyncDecisionTest : public LibraryFixture, public ::testing::WithParamInterface<SyncCase> {
public:
    std::string at(const std::string& relative) { return temp.at("root/" + relative); }
    void put(const std::string& relative, const std::string& markers) { demo(relative, markers); }
    void write(const std::string& relative, const std::string& content) { temp.file("root/" + relative, content); }
    // Renames a whole folder below the temporary one. With the root itself renamed, its path no
    // longer exists while its files stay intact elsewhere, as when a drive is unplugged.
    void moveRoot(const std::string& from, const std::string& to)
    {
        std::filesystem::rename(testfolder::fsPath(temp.at(from)), testfolder::fsPath(temp.at(to)));
    }
    using LibraryFixture::sync;
};

// A null pointer is enough here: the test only holds what a change returns and does not look into
// it.
std::shared_ptr<void> nothing(SyncDecisionTest&)
{
    return nullptr;
}

// A demo the scanner cannot read: on Windows a file another program holds
// open (the scan denies sharing); on Linux a link to a file whose first read
// fails, whoever runs the test.
std::shared_ptr<void> addUnreadable(SyncDecisionTest& test)
{
#ifdef _WIN32
    test.put("u.ndm", "ETQW 1.4");
    // The stream is open from here until the last shared_ptr to it goes. A shared_ptr<void> made
    // from it still destroys an ifstream, so the file is closed properly at the end.
    return std::make_shared<std::ifstream>(testfolder::fsPath(test.at("u.ndm")));
#else
    // The link opens like a file, but reading starts at address 0 of the process's memory, which
    // is not mapped, so the read fails. Taking permissions away instead would not stop a test run
    // as root.
    std::filesystem::create_symlink("/proc/self/mem", testfolder::fsPath(test.at("u.ndm")));
    return nullptr;
#endif
}

// Each change starts from the three files synced once, with the player's data on a.ndm. Every case
// names all the rows expected afterwards, so a row too many fails it as surely as a missing one.
const SyncCase kSyncCases[] = {
    {"Unchanged", nothing,
     {{kA, DemoState::Playable}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion}}, 0, 3, 0, 0, kA, ""},
    {"New",
     [](SyncDecisionTest& t) {
         // A path without a row: it alone is scanned (1), and the three known files are not read
         // again (3 unchanged).
         t.put("base/demos/d.ndm", "ETQW 1.4 maps/quarry");
         return nullptr;
     },
     {{kA, DemoState::Playable}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion},
      {"base/demos/d.ndm", DemoState::Playable}},
     1, 3, 0, 0, kA, ""},
    {"Changed",
     [](SyncDecisionTest& t) {
         // New content at a known path. The row is scanned again and goes from Playable to
         // OtherVersion, but its id and the player's data stay, since they go with the path here
         // and not with the old content.
         testfolder::writeText(t.at(kA), librarytest::demoText("ETQW 1.3 maps/valley", 300));
         return nullptr;
     },
     {{kA, DemoState::OtherVersion}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion}}, 1, 2, 0, 0, kA,
     ""},
    {"Moved",
     [](SyncDecisionTest& t) {
         // The new path has no row, so the file is scanned, then matched to the row whose file has
         // disappeared. That row takes the new path: no Absent row is left at the old one, and
         // gone stays 0.
         librarytest::moveFile(t.at(kA), t.at("archive/old/a.ndm"));
         return nullptr;
     },
     {{"archive/old/a.ndm", DemoState::Playable}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion}}, 1, 2,
     1, 0, "archive/old/a.ndm", ""},
    {"Renamed",
     [](SyncDecisionTest& t) {
         librarytest::moveFile(t.at(kA), t.at("base/demos/finale.ndm"));
         return nullptr;
     },
     {{"base/demos/finale.ndm", DemoState::Playable}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion}}, 1,
     2, 1, 0, "base/demos/finale.ndm", ""},
    {"Gone",
     [](SyncDecisionTest& t) {
         // The row is kept as Absent rather than deleted, and the player's data with it, which is
         // what lets the next case give them back.
         std::filesystem::remove(testfolder::fsPath(t.at(kA)));
         return nullptr;
     },
     {{kA, DemoState::Absent}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion}}, 0, 2, 0, 1, kA, ""},
    {"GoneThenFoundElsewhere",
     [](SyncDecisionTest& t) {
         const std::string content = testfolder::readText(t.at(kA));
         std::filesystem::remove(testfolder::fsPath(t.at(kA)));
         // This sync marks a.ndm Absent before the file turns up again, so the second one has to
         // match a row already lost, not one lost in the same pass. The content is read before the
         // removal because the same bytes must come back.
         t.sync();
         t.write("retrouvees/a.ndm", content);
         return nullptr;
     },
     {{"retrouvees/a.ndm", DemoState::Playable}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion}}, 1, 2,
     1, 0, "retrouvees/a.ndm", ""},
    {"Duplicate",
     [](SyncDecisionTest& t) {
         // The original is still in place, so the copy is not a move: it gets a row of its own
         // without the player's data, moved stays 0, and duplicatesOf links the two.
         t.write("copies/a-copie.ndm", testfolder::readText(t.at(kA)));
         return nullptr;
     },
     {{kA, DemoState::Playable}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion},
      {"copies/a-copie.ndm", DemoState::Playable}},
     1, 3, 0, 0, kA, "copies/a-copie.ndm"},
    {"Unreadable", addUnreadable,
     {{kA, DemoState::Playable}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion},
      {"u.ndm", DemoState::Unreadable}},
     1, 3, 0, 0, kA, ""},
    {"RootOffline",
     [](SyncDecisionTest& t) {
         // A missing root says nothing about its files: the rows become Offline, not Absent, and
         // are counted nowhere, hence four zeros.
         t.moveRoot("root", "root-away");
         return nullptr;
     },
     {{kA, DemoState::Offline}, {kB, DemoState::Offline}, {kC, DemoState::Offline}}, 0, 0, 0, 0, kA, ""},
    {"RootBack",
     [](SyncDecisionTest& t) {
         t.moveRoot("root", "root-away");
         // Makes the rows Offline first. Once the root is back, the same files are recognised
         // without being read (0 scanned, 3 unchanged) and each row regains the state it had.
         t.sync();
         t.moveRoot("root-away", "root");
         return nullptr;
     },
     {{kA, DemoState::Playable}, {kB, DemoState::OtherVersion}, {kC, DemoState::NoVersion}}, 0, 3, 0, 0, kA, ""},
};

// Syncs three files, puts a favourite, tags and a note on a.ndm, applies the case's change and
// syncs again. It then checks the states, the counts, where the player's data went and which
// duplicates are found.
TEST_P(SyncDecisionTest, SecondSyncDecidesAsTheFilesChanged)
{
    const SyncCase& c = GetParam();
    put(kA, "ETQW 1.4 maps/valley");
    put(kB, "ETQW 1.3 pigmod maps/ark");
    put(kC, "maps/sewer");
    open();
    sync();
    // A copy taken before the change: its id is what tells later whether the row was followed or
    // made anew.
    const library::DemoRow a = rowsByPath().at(kA);
    catalogue->setFavourite({a.id}, true);
    catalogue->setTags({a.id}, {"clan", "finale"});
    catalogue->setNote({a.id}, "belle partie");

    // Held in a variable to the end of the test, since a discarded result would close the Windows
    // file before the sync tried to read it.
    const std::shared_ptr<void> keep = c.change(*this);
    const library::SyncResult result = sync();

    std::map<std::string, DemoState> states;
    for (const auto& [path, row] : rowsByPath())
        states[path] = row.state;
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(result.scanned, c.scanned);
    EXPECT_EQ(result.unchanged, c.unchanged);
    EXPECT_EQ(result.moved, c.moved);
    EXPECT_EQ(result.gone, c.gone);
    EXPECT_FALSE(result.cancelled);

    const auto rows = rowsByPath();
    // The id matters as much as the data: a new row that had merely received a copy of the data
    // would fail here.
    const library::DemoRow& kept = rows.at(c.dataOn);
    EXPECT_EQ(kept.id, a.id);
    EXPECT_TRUE(kept.favourite);
    EXPECT_EQ(kept.tags, (std::vector<std::string>{"clan", "finale"}));
    EXPECT_EQ(kept.note, "belle partie");
    // The data must be on that row only, so a sync that spread it to a copy of the demo would
    // fail.
    for (const auto& [path, row] : rows) {
        if (path != c.dataOn) {
            EXPECT_FALSE(row.favourite || !row.tags.empty() || !row.note.empty()) << path;
        }
    }

    std::vector<std::string> duplicates;
    for (const library::DemoRow& row : catalogue->duplicatesOf(a.id))
        duplicates.push_back(row.path);
    // The row asked about is not in its own list of duplicates. The rows hold full paths, so the
    // case's relative one goes through at() first.
    EXPECT_EQ(duplicates, c.duplicate.empty() ? std::vector<std::string>{} : std::vector<std::string>{at(c.duplicate)});
}

// The case's name becomes the end of the test's name, so it has to be unique in the table and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Library, SyncDecisionTest, ::testing::ValuesIn(kSyncCases),
                         [](const auto& info) { return std::string(info.param.name); });

using CatalogueSyncTest = LibraryFixture;

TEST_F(CatalogueSyncTest, RowsHoldWhatTheScannerFound)
{
    // The capitals and the space are deliberate: the extension must be recognised as .NDM too, and
    // the name kept as it is on disk.
    const std::string path = demo("pigmod/demos/Clan Match.NDM", "pigmod ETQW 1.4 maps/valley maps/area22");
    open();
    sync();
    const auto rows = catalogue->rows();
    ASSERT_EQ(rows.size(), 1u);
    const library::DemoRow& row = rows[0];
    EXPECT_EQ(row.path, path);
    EXPECT_EQ(row.name, "Clan Match.NDM");
    EXPECT_EQ(row.root, root);
    EXPECT_EQ(row.size, testfolder::readText(path).size());
    EXPECT_EQ(row.version, "1.4");
    EXPECT_EQ(row.mod, "pigmod");
    EXPECT_EQ(row.mapNames(), " Area 22 Valley");
    EXPECT_EQ(row.state, DemoState::Playable);
    EXPECT_TRUE(library::isCurrentFingerprint(row.fingerprint));
    // The file clock counts from an epoch that each standard library chooses, so the time is
    // converted to the system clock before it is compared. The row holds whole seconds, hence the
    // cast that drops the fraction.
    const auto written = std::filesystem::last_write_time(testfolder::fsPath(path));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    EXPECT_EQ(row.modified, seconds.count());
}

TEST_F(CatalogueSyncTest, UnreadableRowSaysWhyAndIsReadAgainOnceItCanBe)
{
    // A lambda called on the spot, so that `held` can be const and still be set differently on
    // each platform. Its return type is spelled out because a bare nullptr would give another one.
    const std::shared_ptr<void> held = [&]() -> std::shared_ptr<void> {
#ifdef _WIN32
        demo("u.ndm", "ETQW 1.4");
        return std::make_shared<std::ifstream>(testfolder::fsPath(temp.at("root/u.ndm")));
#else
        std::filesystem::create_symlink("/proc/self/mem", testfolder::fsPath(temp.at("root/u.ndm")));
        return nullptr;
#endif
    }();
    open();
    sync();
    library::DemoRow row = rowsByPath().at("u.ndm");
    EXPECT_EQ(row.state, DemoState::Unreadable);
    EXPECT_NE(row.reason, "");
    EXPECT_EQ(row.fingerprint, "");

    // The file unchanged is read again at each sync; once readable it is a demo.
#ifdef _WIN32
    std::static_pointer_cast<std::ifstream>(held)->close();
#else
    // The link can never become readable, so a real demo takes its place under the same name, and
    // the same path is tried again.
    std::filesystem::remove(testfolder::fsPath(temp.at("root/u.ndm")));
    demo("u.ndm", "ETQW 1.4");
#endif
    EXPECT_EQ(sync().scanned, 1u);
    row = rowsByPath().at("u.ndm");
    EXPECT_EQ(row.state, DemoState::Playable);
    EXPECT_EQ(row.reason, "");
}

TEST_F(CatalogueSyncTest, ProgressCountsFilesAndBytesAndRowsComeAsWritten)
{
    std::uint64_t bytes = 0;
    for (int i = 0; i < 150; ++i)
        bytes += testfolder::readText(demo("d" + std::to_string(i) + ".ndm", "ETQW 1.2")).size();
    // It has a version marker but not the extension of a demo: the totals below stay at 150 files
    // and leave its bytes out.
    temp.file("root/notes.txt", "ETQW 1.4");
    open();
    librarytest::RecordingObserver observer;
    const std::atomic<bool> cancel{false};
    catalogue->sync(observer, cancel);

    // At least two reports: one before any file is done, which already gives the totals, and one
    // at the end. How many come between is left open; they only must not go backwards.
    ASSERT_GE(observer.reports.size(), 2u);
    EXPECT_EQ(observer.reports.front().filesDone, 0u);
    EXPECT_EQ(observer.reports.front().filesTotal, 150u);
    EXPECT_EQ(observer.reports.front().bytesTotal, bytes);
    for (std::size_t i = 1; i < observer.reports.size(); ++i)
        EXPECT_GE(observer.reports[i].filesDone, observer.reports[i - 1].filesDone);
    EXPECT_EQ(observer.reports.back().filesDone, 150u);
    EXPECT_EQ(observer.reports.back().bytesDone, bytes);
    // One changed row for each file, so none is told of twice or left out, however the rows are
    // grouped when written.
    EXPECT_EQ(observer.changed.size(), 150u);
    EXPECT_EQ(observer.changed.front().version, "1.2");
}

TEST_F(CatalogueSyncTest, CancelledSyncKeepsWhatItWroteAndTheNextOneFinishes)
{
    for (int i = 0; i < 300; ++i)
        demo("d" + std::to_string(i) + ".ndm", "ETQW 1.4");
    open();
    sync();
    // What a cancelled sync had not reached is not taken for gone.
    for (int i = 0; i < 300; ++i)
        std::filesystem::remove(testfolder::fsPath(temp.at("root/d" + std::to_string(i) + ".ndm")));
    // With the removal above, this moves all 300 files to another folder, so every row has to be
    // followed to a new path and the work can be split between two syncs.
    for (int i = 0; i < 300; ++i)
        demo("moved/d" + std::to_string(i) + ".ndm", "ETQW 1.4");

    class CancelAfterFirstBatch : public library::SyncObserver {
    public:
        explicit CancelAfterFirstBatch(std::atomic<bool>& cancel) : cancel_(cancel) {}
        void progress(const library::SyncProgress& progress) override
        {
            // The first report has no file done yet, so waiting for more than 0 lets the sync get
            // some work finished before it is told to stop.
            if (progress.filesDone > 0)
                cancel_ = true;
        }

    private:
        std::atomic<bool>& cancel_;
    };
    // Declared before the observer, which keeps a reference to it. The sync gets the same flag, so
    // setting it from inside progress() stops the sync that is reporting.
    std::atomic<bool> cancel{false};
    CancelAfterFirstBatch observer(cancel);
    const library::SyncResult cancelled = catalogue->sync(observer, cancel);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_LT(cancelled.scanned, 300u);
    EXPECT_EQ(cancelled.gone, 0u);
    for (const library::DemoRow& row : catalogue->rows())
        EXPECT_NE(row.state, DemoState::Absent) << row.path;

    const library::SyncResult finished = sync();
    // The two syncs share the work without overlap: if the first scanned 100 files, the second
    // must scan just the other 200. A higher sum would mean that what the first wrote was lost.
    EXPECT_EQ(finished.scanned + cancelled.scanned, 300u);
    EXPECT_EQ(finished.moved + cancelled.moved, 300u);
    const auto rows = catalogue->rows();
    // 300 and not 600: the files at the new paths took over the old rows instead of adding their
    // own.
    EXPECT_EQ(rows.size(), 300u);
    for (const library::DemoRow& row : rows)
        EXPECT_EQ(row.state, DemoState::Playable) << row.path;
}

TEST_F(CatalogueSyncTest, RootsCanBeAddedAndRemovedWithTheirRowsButNotTheDefaultOne)
{
    demo("a.ndm", "ETQW 1.4");
    const std::string archive = temp.folder("archive");
    temp.file("archive/old.ndm", "ETQW 1.0");
    open();
    const auto roots = catalogue->roots();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].path, root);
    EXPECT_TRUE(roots[0].isDefault);
    EXPECT_TRUE(roots[0].online);

    // Added with a separator at its end but removed below without one: both spellings must mean
    // the same root.
    EXPECT_TRUE(catalogue->addRoot(archive + platform::kSep));
    sync();
    EXPECT_EQ(catalogue->rows().size(), 2u);

    // The game's folder stays.
    EXPECT_FALSE(catalogue->removeRoot(root));
    EXPECT_EQ(catalogue->lastError(),
              "Le dossier " + root + " est le dossier du jeu : la bibliothèque le parcourt toujours, il ne peut pas "
                                     "être retiré.");
    EXPECT_EQ(catalogue->rows().size(), 2u);
    EXPECT_FALSE(catalogue->removeRoot(temp.at("jamais-ajoute")));
    EXPECT_NE(catalogue->lastError(), "");

    EXPECT_TRUE(catalogue->removeRoot(archive));
    // A call that succeeds clears the error that the refused ones left.
    EXPECT_EQ(catalogue->lastError(), "");
    // Syncing again shows that the folder is no longer walked: its file is still on disk and would
    // otherwise come back as a row.
    sync();
    const auto rows = catalogue->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].root, root);
    // Closes the catalogue so that the next open reads the file: the removal has to be stored, not
    // just in memory.
    catalogue.reset();
    open();
    ASSERT_EQ(catalogue->roots().size(), 1u);
    EXPECT_EQ(catalogue->roots()[0].path, root);
}

// Two roots, one inside the other: archives and archives/2024.
struct NestedRootCase {
    const char* name;
    const char* removed;                       // below the temporary folder
    library::RowCount count;                   // what rootRemoval says
    std::map<std::string, std::string> rootOf; // every row left: its root, below the temporary folder
};

void PrintTo(const NestedRootCase& c, std::ostream* out)
{
    *out << c.name;
}

class NestedRootTest : public LibraryFixture, public ::testing::WithParamInterface<NestedRootCase> {
};

// With the outer root removed, two demos go: old.ndm (favourite and tagged) and other.ndm (noted).
// The note on 2024/new.ndm is not counted, as the inner root keeps that row. With the inner one
// removed nothing is lost, since the outer root covers its demo and takes it over.
const NestedRootCase kNestedRootCases[] = {
    {"OuterRemoved", "archives", {2, 1, 1, 1}, {{"2024/new.ndm", "archives/2024"}}},
    {"InnerRemoved", "archives/2024", {0, 0, 0, 0},
     {{"old.ndm", "archives"}, {"other.ndm", "archives"}, {"2024/new.ndm", "archives"}}},
};

TEST_P(NestedRootTest, RemovingOneKeepsTheRowsTheOtherCovers)
{
    const NestedRootCase& c = GetParam();
    temp.file("archives/old.ndm", librarytest::demoText("ETQW 1.0"));
    temp.file("archives/other.ndm", librarytest::demoText("ETQW 1.1"));
    temp.file("archives/2024/new.ndm", librarytest::demoText("ETQW 1.4"));
    open();
    // The inner root added first: its demos are its own.
    catalogue->addRoot(temp.at("archives/2024"));
    catalogue->addRoot(temp.at("archives"));
    sync();
    std::map<std::string, std::int64_t> ids;
    // Cuts the folder and the separator after it, leaving "old.ndm" or "2024/new.ndm" with the
    // platform's own separator, which is why the keys below go through native().
    for (const library::DemoRow& row : catalogue->rows())
        ids[row.path.substr(temp.at("archives").size() + 1)] = row.id;
    ASSERT_EQ(ids.size(), 3u);
    catalogue->setFavourite({ids.at("old.ndm")}, true);
    catalogue->setTags({ids.at("old.ndm")}, {"vieux"});
    catalogue->setNote({ids.at("other.ndm"), ids.at(testfolder::native("2024/new.ndm"))}, "note");

    // Asked before the removal, while the rows are still there: it tells what would be lost and
    // removes nothing, as the ids checked later show.
    const library::RowCount count = catalogue->rootRemoval(temp.at(c.removed));
    EXPECT_EQ(count.demos, c.count.demos);
    EXPECT_EQ(count.favourites, c.count.favourites);
    EXPECT_EQ(count.tagged, c.count.tagged);
    EXPECT_EQ(count.noted, c.count.noted);
    ASSERT_TRUE(catalogue->removeRoot(temp.at(c.removed)));
    sync();

    std::map<std::string, std::string> rootOf;
    for (const library::DemoRow& row : catalogue->rows()) {
        // The same id means that the row changed root without being made again; a path that had no
        // row before would make at() throw.
        EXPECT_EQ(row.id, ids.at(row.path.substr(temp.at("archives").size() + 1)));
        rootOf[row.path.substr(temp.at("archives").size() + 1)] = row.root;
    }
    std::map<std::string, std::string> expected;
    for (const auto& [path, rowRoot] : c.rootOf)
        expected[testfolder::native(path)] = temp.at(rowRoot);
    EXPECT_EQ(rootOf, expected);
    if (rootOf.count(testfolder::native("2024/new.ndm"))) {
        // This folder lies outside the fixture's root, so rowsByPath has the row under its full
        // path.
        EXPECT_EQ(rowsByPath().at(temp.at("archives/2024/new.ndm")).note, "note");
    }
}

INSTANTIATE_TEST_SUITE_P(Library, NestedRootTest, ::testing::ValuesIn(kNestedRootCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The game user folder as the launcher finds it at each start moves with the
// Documents folder.
class DefaultRootTest : public LibraryFixture {
protected:
    // The game folder at its first place (the fixture's root), synced, with
    // the player's data on a.ndm and c.ndm.
    void SetUp() override
    {
        demo("base/demos/a.ndm", "ETQW 1.4 maps/valley");
        demo("c.ndm", "ETQW 1.4 maps/ark");
        open();
        sync();
        // Taken before the note and the favourite are set, so the tests use it for the ids only;
        // its data fields are out of date.
        before = rowsByPath();
        catalogue->setNote({before.at("base/demos/a.ndm").id}, "à suivre");
        catalogue->setFavourite({before.at("c.ndm").id}, true);
    }

    // The catalogue as the launcher opens it once the game folder is found at `newRoot`.
    void reopenWith(const std::string& newRoot)
    {
        // The new catalogue is opened before the assignment lets an old one go, so the callers
        // reset `catalogue` first to keep two from being open on the file at once.
        catalogue = openAnother(file, newRoot);
        EXPECT_EQ(catalogue->lastError(), "");
    }

    // Keeps the order in which roots() gives them, and the comparisons rely on it: the old folder
    // comes before the new one.
    std::vector<std::pair<std::string, bool>> rootList()
    {
        std::vector<std::pair<std::string, bool>> list;
        for (const library::Root& r : catalogue->roots())
            list.emplace_back(r.path, r.isDefault);
        return list;
    }

    std::map<std::string, library::DemoRow> before;
};

TEST_F(DefaultRootTest, RowsFollowTheMovedGameFolderWithTheirIdsAndData)
{
    catalogue.reset();
    const std::string moved = temp.at("nouveaux-documents/jeu");
    // Only the parent is made: the rename needs it to exist, and creates the last folder itself.
    std::filesystem::create_directories(testfolder::fsPath(moved).parent_path());
    std::filesystem::rename(testfolder::fsPath(root), testfolder::fsPath(moved));
    reopenWith(moved + platform::kSep);
    EXPECT_EQ(rootList(), (std::vector<std::pair<std::string, bool>>{{moved, true}}));

    // The fixture's root follows the folder, so that rowsByPath gives short paths again and they
    // can be compared with those in `before`.
    root = moved;
    auto rows = rowsByPath();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at("base/demos/a.ndm").id, before.at("base/demos/a.ndm").id);
    EXPECT_EQ(rows.at("base/demos/a.ndm").note, "à suivre");
    EXPECT_EQ(rows.at("c.ndm").id, before.at("c.ndm").id);
    EXPECT_TRUE(rows.at("c.ndm").favourite);
    EXPECT_EQ(rows.at("c.ndm").root, moved);
    // The sync finds every file where its row already is.
    const library::SyncResult result = sync();
    // Opening alone moved the rows to the new folder. Had the sync done it, the files would have
    // counted as scanned and moved; here both are simply unchanged.
    EXPECT_EQ(result.unchanged, 2u);
    EXPECT_EQ(result.scanned + result.moved + result.gone, 0u);
    EXPECT_EQ(rowsByPath().at("base/demos/a.ndm").state, library::DemoState::Playable);
}

TEST_F(DefaultRootTest, RowsTheNewFolderAlreadyHasKeepTheirOwnData)
{
    // The player had added the new folder by hand: it holds copies, c.ndm noted there.
    const std::string newRoot = temp.folder("nouveaux-documents/jeu");
    temp.file("nouveaux-documents/jeu/base/demos/a.ndm", testfolder::readText(temp.at("root/base/demos/a.ndm")));
    temp.file("nouveaux-documents/jeu/c.ndm", testfolder::readText(temp.at("root/c.ndm")));
    catalogue->addRoot(newRoot);
    sync();
    const std::int64_t newC = rowsByPath().at(temp.at("nouveaux-documents/jeu/c.ndm")).id;
    // Of the new folder's two rows, only c.ndm now has data of its own. The old a.ndm's note can
    // therefore go to the new a.ndm, while the two c.ndm are in conflict.
    catalogue->setNote({newC}, "la nouvelle");
    catalogue.reset();
    // The old folder has to be gone for its rows to be taken over; if it were still there, it
    // would stay a root of its own, as the next test shows.
    std::filesystem::remove_all(testfolder::fsPath(root));

    reopenWith(newRoot);
    EXPECT_EQ(rootList(), (std::vector<std::pair<std::string, bool>>{{newRoot, true}}));
    root = newRoot;
    auto rows = rowsByPath();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at("base/demos/a.ndm").note, "à suivre");
    EXPECT_EQ(rows.at("c.ndm").id, newC);
    EXPECT_EQ(rows.at("c.ndm").note, "la nouvelle");
    // Data is not merged field by field: a row that already has a note does not get the old row's
    // favourite added to it.
    EXPECT_FALSE(rows.at("c.ndm").favourite);

    // The old c.ndm's favourite is kept aside: a copy of that demo without
    // data of its own takes it at the next sync.
    temp.file("nouveaux-documents/jeu/copie/c.ndm", testfolder::readText(temp.at("nouveaux-documents/jeu/c.ndm")));
    sync();
    rows = rowsByPath();
    EXPECT_TRUE(rows.at("copie/c.ndm").favourite);
    // The copy gets what was kept aside, the favourite, and not the note of the c.ndm it was
    // copied from.
    EXPECT_EQ(rows.at("copie/c.ndm").note, "");
}

TEST_F(DefaultRootTest, AnOldGameFolderStillThereStaysAnOrdinaryRoot)
{
    catalogue.reset();
    const std::string newRoot = temp.folder("nouveaux-documents/jeu");
    reopenWith(newRoot);
    // The old folder still exists, so its rows are not moved: it loses only its default mark, and
    // the new folder joins the list.
    EXPECT_EQ(rootList(), (std::vector<std::pair<std::string, bool>>{{root, false}, {newRoot, true}}));
    const auto rows = rowsByPath();
    EXPECT_EQ(rows.at("c.ndm").id, before.at("c.ndm").id);
    EXPECT_EQ(rows.at("base/demos/a.ndm").note, "à suivre");
    // Now it can be removed, as any other folder.
    EXPECT_TRUE(catalogue->removeRoot(root));
    EXPECT_TRUE(catalogue->rows().empty());
}

TEST_F(CatalogueSyncTest, RootsThatOverlapListEachDemoOnce)
{
    demo("base/demos/a.ndm", "ETQW 1.4");
    open();
    // This folder is inside the default root, so the walk can reach a.ndm from both roots.
    catalogue->addRoot(temp.at("root/base"));
    sync();
    EXPECT_EQ(catalogue->rows().size(), 1u);
}

#ifndef _WIN32
// Links and special files are the POSIX side's: a loop of links, a second
// link to a folder, a FIFO, a link to a missing file.
TEST_F(CatalogueSyncTest, WalkVisitsEachRealFolderOnceAndNeverOpensSpecialFiles)
{
    demo("base/demos/a.ndm", "ETQW 1.4");
    demo("pigmod/b.ndm", "ETQW 1.4");
    // The target is relative to the link's own folder, so this leads back to the root: a walk that
    // followed it blindly would go through base/loop/base/loop without end.
    std::filesystem::create_directory_symlink("..", testfolder::fsPath(temp.at("root/base/loop")));
    std::filesystem::create_directory_symlink(temp.at("root/pigmod"), testfolder::fsPath(temp.at("root/alias")));
    std::filesystem::create_symlink(temp.at("root/missing.ndm"), testfolder::fsPath(temp.at("root/dangling.ndm")));
    // Named like a demo, so its extension does not rule it out: the walk has to look at the kind
    // of file before opening it.
    ASSERT_EQ(::mkfifo(temp.at("root/pipe.ndm").c_str(), 0600), 0);
    open();
    const library::SyncResult result = sync(); // a FIFO opened for reading would block here
    EXPECT_EQ(result.scanned, 2u);
    std::vector<std::string> names;
    for (const library::DemoRow& row : catalogue->rows())
        names.push_back(row.name);
    EXPECT_EQ(names.size(), 2u);
    // Counted by name because b.ndm can be reached through pigmod or through alias, and the test
    // accepts either path as long as there is just one.
    EXPECT_EQ(std::count(names.begin(), names.end(), "a.ndm"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "b.ndm"), 1);
}
#endif

TEST_F(CatalogueSyncTest, FileRenamedOrDeletedByTheLauncherFollowsTheRow)
{
    const std::string a = demo("a.ndm", "ETQW 1.4");
    demo("b.ndm", "ETQW 1.4");
    open();
    sync();
    auto rows = rowsByPath();
    catalogue->setNote({rows.at("a.ndm").id}, "à garder");

    // The file is moved on disk first and the catalogue told afterwards. No sync runs after that,
    // so what is checked is the work of the two calls alone.
    const std::string renamed = temp.at("root/sub/renommee.ndm");
    librarytest::moveFile(a, renamed);
    catalogue->fileRenamed(rows.at("a.ndm").id, renamed);
    catalogue->fileDeleted(rows.at("b.ndm").id);
    const auto after = rowsByPath();
    // The deleted demo's row is really gone, unlike one whose file a sync finds missing, which
    // stays as Absent.
    ASSERT_EQ(after.size(), 1u);
    const library::DemoRow& row = after.at("sub/renommee.ndm");
    EXPECT_EQ(row.id, rows.at("a.ndm").id);
    EXPECT_EQ(row.name, "renommee.ndm");
    EXPECT_EQ(row.note, "à garder");
}

} // namespace
