// Which row a demo is, wherever it turns up: the path first, then the
// fingerprint with the paths' likeness from their end, each row once. The
// hard case is identical copies (the same demo in two folders) holding
// different data: whatever happens to them, each keeps its own.
#include "LibraryFixture.h"

#include <Matching.h>

#include <sqlite3.h>

#include <functional>
#include <sstream>

namespace {

using librarytest::LibraryFixture;

// Each expected pair holds whether the file names are equal, then how many folders agree from the
// end before the first that differs.
TEST(PathLikenessTest, TheFileNameFirstThenTheFoldersFromTheEnd)
{
    using library::pathLikeness;
    // "a" agrees, then "pairs" against "paires" ends the count at 1.
    EXPECT_EQ(pathLikeness("/x/pairs/a/d1.ndm", "/y/paires/a/d1.ndm"), (library::PathLikeness{true, 1}));
    // Both separators split a path, so one written on Windows compares with one from elsewhere:
    // "a" and "jeu" agree, which makes 2.
    EXPECT_EQ(pathLikeness("C:\\jeu\\a\\d1.ndm", "/home/j/jeu/a/d1.ndm"), (library::PathLikeness{true, 2}));
    EXPECT_EQ(pathLikeness("/x/a/d1.ndm", "/x/a/d2.ndm"), (library::PathLikeness{false, 2}));
    // {true, 1} against {true, 0}: a common "x" above differing folders counts for nothing.
    EXPECT_GT(pathLikeness("/x/a/d1.ndm", "/y/a/d1.ndm"), pathLikeness("/x/a/d1.ndm", "/x/b/d1.ndm"));
    // {true, 0} still beats {false, 2}: no number of common folders makes up for another file
    // name.
    EXPECT_GT(pathLikeness("/x/b/d1.ndm", "/z/d1.ndm"), pathLikeness("/x/b/d1.ndm", "/x/b/autre.ndm"));
}

TEST(MatchByFingerprintTest, TheMostAlikePairsFirstEachRowOnce)
{
    const std::vector<library::Placed> rows = {
        {"/old/pairs/a/d.ndm", "F"}, {"/old/pairs/b/d.ndm", "F"}, {"/old/x.ndm", "G"}};
    // Listed in the order that a first-come match would get wrong.
    const std::vector<library::Placed> found = {
        {"/new/pairs/b/d.ndm", "F"}, {"/new/pairs/a/d.ndm", "F"}, {"/new/third/d.ndm", "F"}, {"/new/y.ndm", "H"},
        {"/new/x.ndm", ""}};
    // One entry per found file, giving an index into rows. The first file shares "b" and "pairs"
    // with row 1 and takes it, leaving row 0 to the second. "third/d.ndm" has fingerprint F too,
    // but both F rows are taken by then.
    EXPECT_EQ(library::matchByFingerprint(found, rows),
              (std::vector<std::size_t>{1, 0, library::kNoMatch, library::kNoMatch, library::kNoMatch}));
}

// Must stay above 3, as pair 3 carries the favourite. Each pair makes two rows, hence the 2u *
// kPairs in the checks.
constexpr int kPairs = 10;

// Declared ahead because MatchCase takes the fixture by reference, while the fixture is
// parameterised by MatchCase.
class MatchingRuleTest;

// Where the copies are once the case has run: the "a" copies in one folder,
// the "b" copies in another, each file named prefix + its number.
struct Placement {
    // Relative to the fixture's root, with '/' and none at the end: the test builds the keys of
    // rowsByPath() from it.
    std::string aFolder;
    std::string bFolder;
    std::string prefix = "d";
};

struct MatchCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    // Runs after makeNotedPairs() and may replace the fixture's catalogue, root and file; the
    // final checks use whatever it leaves there.
    std::function<Placement(MatchingRuleTest&)> act;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase.
void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

// The using-declarations make the protected members public, since the lambdas of the cases are not
// members of the class.
class MatchingRuleTest : public LibraryFixture, public ::testing::WithParamInterface<MatchCase> {
public:
    using LibraryFixture::catalogue;
    using LibraryFixture::file;
    using LibraryFixture::openAnother;
    using LibraryFixture::root;
    using LibraryFixture::sync;
    using LibraryFixture::temp;

    // Stays below the first root even after moveToAnotherMachine() has changed `root`.
    std::string at(const std::string& relative) { return temp.at("root/" + relative); }
    void move(const std::string& from, const std::string& to)
    {
        // A rename does not create the target's parent, such as "zz" for "zz/a".
        std::filesystem::create_directories(testfolder::fsPath(to).parent_path());
        std::filesystem::rename(testfolder::fsPath(from), testfolder::fsPath(to));
    }

    // Ten pairs of identical demos, pairs/a/dN.ndm and pairs/b/dN.ndm, each
    // copy with its own note and tag.
    void makeNotedPairs()
    {
        // The text depends on the number alone, so the two copies of a pair have the same bytes
        // and only their paths tell them apart.
        for (int n = 0; n < kPairs; ++n)
            for (const char* copy : {"a", "b"})
                demo(std::string("pairs/") + copy + "/d" + std::to_string(n) + ".ndm",
                     "ETQW 1.4 paire " + std::to_string(n));
        open();
        sync();
        for (const auto& [path, row] : rowsByPath()) {
            // In "pairs/a/d7.ndm" the copy is character 6 and the number starts at 9; 15
            // characters less the 13 around it leave "7".
            const std::string copy = path.substr(6, 1);
            const std::string number = path.substr(9, path.size() - 13);
            catalogue->setNote({row.id}, copy + " " + number);
            catalogue->setTags({row.id}, {copy});
        }
        catalogue->setFavourite({rowsByPath().at("pairs/b/d3.ndm").id}, true);
        exported.clear();
        // Exported once notes, tags and the favourite are all set, and held in memory, so it
        // outlives this catalogue.
        std::ostringstream out;
        catalogue->exportJson(out);
        exported = out.str();
    }

    // Another machine: the same demos in another folder, laid out alike, and
    // a catalogue of its own.
    void moveToAnotherMachine()
    {
        const std::string other = temp.folder("autre-machine/jeu");
        for (const auto& [path, row] : rowsByPath())
            temp.file("autre-machine/jeu/" + path, testfolder::readText(row.path));
        // The files are copied while the old rows can still be read. `root` and `file` must change
        // before open(), which reads both.
        catalogue.reset();
        root = other;
        file = temp.at("autre-machine/data/bibliotheque.sqlite");
        open();
        ASSERT_TRUE(catalogue->rows().empty());
    }

    // `reversed`: the lines in the other order, as an export of a table
    // sorted the other way gives them.
    library::ImportReport importExported(library::Catalogue& into, bool reversed = false)
    {
        std::string text = exported;
        if (reversed) {
            std::vector<std::string> lines;
            std::istringstream all(exported);
            for (std::string line; std::getline(all, line);)
                lines.push_back(line);
            text.clear();
            for (auto line = lines.rbegin(); line != lines.rend(); ++line)
                text += *line + "\n";
        }
        std::istringstream in(text);
        const library::ImportReport imported = into.importJson(in);
        EXPECT_EQ(into.lastError(), "");
        // Holds whether the objects were matched to rows or kept aside; the calling case checks
        // that split.
        EXPECT_EQ(imported.read, 2u * kPairs);
        EXPECT_TRUE(imported.refused.empty());
        return imported;
    }

    std::string exported;
};

// Counts through a connection of its own. A failure gives -1, which cannot pass for an empty
// table.
std::int64_t keptEntries(const std::string& file)
{
    sqlite3* connection = nullptr;
    std::int64_t count = -1;
    if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, "SELECT count(*) FROM kept_data", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        // Finalizing comes before closing, as sqlite3_close refuses a connection with a live
        // statement; a null statement does no harm.
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return count;
}

const MatchCase kMatchCases[] = {
    {"SamePath",
     [](MatchingRuleTest& t) {
         t.sync();
         return Placement{"pairs/a", "pairs/b"};
     }},
    {"CommonParentRenamed",
     [](MatchingRuleTest& t) {
         t.move(t.at("pairs"), t.at("paires"));
         // Every row follows its file: "pairs/a" against "paires/a" gives {true, 1}, against
         // "paires/b" only {true, 0}.
         EXPECT_EQ(t.sync().moved, 2u * kPairs);
         return Placement{"paires/a", "paires/b"};
     }},
    {"OneCopyMovedElsewhere",
     [](MatchingRuleTest& t) {
         t.move(t.at("pairs/b"), t.at("ailleurs/b"));
         t.sync();
         return Placement{"pairs/a", "ailleurs/b"};
     }},
    {"CopiesMovedToFoldersInTheOtherOrder",
     [](MatchingRuleTest& t) {
         // By path, the "b" copies now come first.
         t.move(t.at("pairs/a"), t.at("zz/a"));
         t.move(t.at("pairs/b"), t.at("yy/b"));
         t.sync();
         return Placement{"zz/a", "yy/b"};
     }},
    {"FilesRenamedInTheirFolders",
     [](MatchingRuleTest& t) {
         // No file name agrees any more, so the folders alone tell the copies apart.
         for (int n = 0; n < kPairs; ++n)
             for (const char* copy : {"a", "b"})
                 t.move(t.at(std::string("pairs/") + copy + "/d" + std::to_string(n) + ".ndm"),
                        t.at(std::string("pairs/") + copy + "/e" + std::to_string(n) + ".ndm"));
         t.sync();
         return Placement{"pairs/a", "pairs/b", "e"};
     }},
    {"GoneThenBackInAnotherFolder",
     [](MatchingRuleTest& t) {
         // "dehors" lies beside the root, not below it, so the sync finds none of the demos.
         t.move(t.at("pairs"), t.temp.at("dehors/pairs"));
         EXPECT_EQ(t.sync().gone, 2u * kPairs);
         t.move(t.temp.at("dehors/pairs"), t.at("retour"));
         t.sync();
         return Placement{"retour/a", "retour/b"};
     }},
    {"ImportOnAnotherMachineAfterItsSync",
     [](MatchingRuleTest& t) {
         t.moveToAnotherMachine();
         t.sync();
         EXPECT_EQ(t.importExported(*t.catalogue, true).matched, 2u * kPairs);
         return Placement{"pairs/a", "pairs/b"};
     }},
    {"ImportOnAnotherMachineBeforeItsSync",
     [](MatchingRuleTest& t) {
         t.moveToAnotherMachine();
         // With no row to match, all 20 entries wait for the sync below; the test's last check
         // wants none left.
         EXPECT_EQ(t.importExported(*t.catalogue).keptAside, 2u * kPairs);
         EXPECT_TRUE(t.catalogue->rows().empty()); // an import makes no row
         t.sync();
         return Placement{"pairs/a", "pairs/b"};
     }},
    {"ImportDuringTheFirstSync",
     [](MatchingRuleTest& t) {
         t.moveToAnotherMachine();
         // The import runs on another connection once the sync has written
         // its first rows, as the window's import beside its running sync.
         class ImportMidway : public library::SyncObserver {
         public:
             explicit ImportMidway(MatchingRuleTest& test) : test_(test) {}
             void progress(const library::SyncProgress& progress) override
             {
                 // Progress can be reported many times: the import waits for a first finished
                 // file, then runs once.
                 if (done_ || progress.filesDone == 0)
                     return;
                 done_ = true;
                 const auto other = test_.openAnother(test_.file, test_.root);
                 const library::ImportReport imported = test_.importExported(*other);
                 // How many rows exist by then is not fixed, so only the sum is checked.
                 EXPECT_EQ(imported.matched + imported.keptAside, 2u * kPairs);
             }
             bool done_ = false;

         private:
             MatchingRuleTest& test_;
         };
         ImportMidway observer(t);
         const std::atomic<bool> cancel{false};
         // Called directly, because the fixture's sync() brings its own observer. No second sync
         // follows: this one must also take up what was kept aside.
         t.catalogue->sync(observer, cancel);
         EXPECT_TRUE(observer.done_);
         return Placement{"pairs/a", "pairs/b"};
     }},
};

TEST_P(MatchingRuleTest, EachCopyKeepsItsOwnData)
{
    makeNotedPairs();
    const Placement placed = GetParam().act(*this);

    const auto rows = rowsByPath();
    // Twenty rows exactly: a copy taken for a new demo would add one. It stops here because at()
    // below throws on a missing path.
    ASSERT_EQ(rows.size(), 2u * kPairs);
    for (const auto& [path, row] : rows)
        EXPECT_NE(row.state, library::DemoState::Absent) << path;
    for (int n = 0; n < kPairs; ++n) {
        const std::string name = "/" + placed.prefix + std::to_string(n) + ".ndm";
        const library::DemoRow& a = rows.at(placed.aFolder + name);
        const library::DemoRow& b = rows.at(placed.bFolder + name);
        EXPECT_EQ(a.note, "a " + std::to_string(n));
        EXPECT_EQ(a.tags, std::vector<std::string>{"a"});
        EXPECT_EQ(b.note, "b " + std::to_string(n));
        EXPECT_EQ(b.tags, std::vector<std::string>{"b"});
        EXPECT_EQ(a.favourite, false);
        // Only the "b" copy of pair 3 was marked, so a swap within that pair shows here too.
        EXPECT_EQ(b.favourite, n == 3);
    }
    EXPECT_EQ(keptEntries(file), 0);
}

INSTANTIATE_TEST_SUITE_P(Library, MatchingRuleTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
