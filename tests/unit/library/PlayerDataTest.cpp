// The player's own data: written at once, and carried to another catalogue
// by an export and an import.
#include "LibraryFixture.h"

#include <DemoScannerReport.h>

#include <set>
#include <sstream>

namespace {

using librarytest::LibraryFixture;

// For a demo lying directly in the root this is also its key in rowsByPath(); a demo in a
// subfolder is keyed by its relative path, such as "base/demos/a.ndm".
std::string fileNameOf(const std::string& path)
{
    return testfolder::utf8Of(testfolder::fsPath(path).filename());
}

using PlayerDataTest = LibraryFixture;

TEST_F(PlayerDataTest, IsWrittenAsSoonAsItIsSet)
{
    demo("a.ndm", "ETQW 1.4");
    demo("b.ndm", "ETQW 1.4 maps/ark");
    open();
    sync();
    auto rows = rowsByPath();
    const std::vector<std::int64_t> both{rows.at("a.ndm").id, rows.at("b.ndm").id};
    catalogue->setFavourite(both, true);
    // The list is tidied before it is stored. " clan " loses its outer spaces, the empty tag is
    // dropped, the second "clan" is a duplicate once the first is trimmed, and the line break in
    // "deux\nlignes" becomes a space. Five entries in, three tags out, in the order they were
    // given.
    catalogue->setTags(both, {" clan ", "", "finale", "clan", "deux\nlignes"});
    catalogue->setNote({rows.at("a.ndm").id}, "note « accentuée »\nsur deux lignes");
    // Undoes the favourite for one of the two rows set together above, so the checks below can
    // tell a change made by id from one that spills over to the other row.
    catalogue->setFavourite({rows.at("b.ndm").id}, false);
    EXPECT_EQ(catalogue->lastError(), "");

    // Another connection sees it while this one is still open.
    const auto other = openAnother(file, root);
    std::map<std::string, library::DemoRow> seen;
    for (const library::DemoRow& row : other->rows())
        seen[row.name] = row;
    EXPECT_TRUE(seen.at("a.ndm").favourite);
    EXPECT_FALSE(seen.at("b.ndm").favourite);
    EXPECT_EQ(seen.at("a.ndm").tags, (std::vector<std::string>{"clan", "finale", "deux lignes"}));
    EXPECT_EQ(seen.at("b.ndm").tags, seen.at("a.ndm").tags);
    EXPECT_EQ(seen.at("a.ndm").note, "note « accentuée »\nsur deux lignes");
    EXPECT_EQ(seen.at("b.ndm").note, "");

    // An empty list clears the tags. The other connection was opened before this change, so its
    // rows() has to show what was written since. Index 1 must be b.ndm: a.ndm still has its three
    // tags and would fail the check.
    catalogue->setTags({rows.at("b.ndm").id}, {});
    EXPECT_TRUE(other->rows()[1].tags.empty());
}

// The player data of every row, by fingerprint.
std::map<std::string, std::tuple<bool, std::vector<std::string>, std::string>>
playerData(library::Catalogue& catalogue)
{
    std::map<std::string, std::tuple<bool, std::vector<std::string>, std::string>> data;
    // Fingerprints serve as keys because paths differ between two catalogues of the same demos.
    // Two rows with one fingerprint would collapse into a single entry, the last one read, so a
    // test using this needs demos whose contents all differ.
    for (const library::DemoRow& row : catalogue.rows())
        data[row.fingerprint] = {row.favourite, row.tags, row.note};
    return data;
}

TEST_F(PlayerDataTest, ExportThenImportOnAnEmptyCatalogueGivesTheSameData)
{
    demo("base/demos/a.ndm", "ETQW 1.4 maps/valley");
    demo("base/demos/b.ndm", "ETQW 1.3 pigmod");
    demo("c.ndm", "maps/ark");
    open();
    sync();
    auto rows = rowsByPath();
    catalogue->setFavourite({rows.at("base/demos/a.ndm").id}, true);
    catalogue->setTags({rows.at("base/demos/a.ndm").id, rows.at("c.ndm").id}, {"clan", "\"guillemets\""});
    // The note mixes a line break, a backslash, a tab, accents and a character beyond sixteen
    // bits, so the comparison at the end fails if the JSON writer and reader disagree on how any
    // of them is escaped or encoded.
    catalogue->setNote({rows.at("base/demos/b.ndm").id}, "ligne 1\nligne 2 \\ \t é ☃ 😀");
    std::stringstream exported;
    catalogue->exportJson(exported);
    const auto before = playerData(*catalogue);

    // Another machine: an empty catalogue, the same demos in another folder.
    const std::string elsewhere = temp.folder("autre-machine");
    // The bytes are copied unchanged, which gives each copy the fingerprint of its original. That
    // is the link between the two catalogues, since no exported path exists under the new folder.
    for (const char* relative : {"base/demos/a.ndm", "base/demos/b.ndm", "c.ndm"})
        temp.file("autre-machine/" + std::string(relative), testfolder::readText(temp.at("root/" + std::string(relative))));
    auto empty = openAnother(temp.at("autre/bibliotheque.sqlite"), elsewhere);
    ASSERT_TRUE(empty->rows().empty());
    std::stringstream input(exported.str());
    const library::ImportReport imported = empty->importJson(input);
    EXPECT_EQ(empty->lastError(), "");
    // Nothing has been synced here, so no object can find a row. Each of the three carries
    // something to keep (a favourite with tags, a note, tags alone), hence three kept aside and
    // none counted as without data.
    EXPECT_EQ(imported.read, 3u);
    EXPECT_EQ(imported.matched, 0u);
    EXPECT_EQ(imported.keptAside, 3u);
    EXPECT_TRUE(empty->rows().empty());

    // The kept data joins the demos the first sync finds.
    const std::atomic<bool> cancel{false};
    librarytest::RecordingObserver observer;
    empty->sync(observer, cancel);
    EXPECT_EQ(playerData(*empty), before);
    const auto synced = empty->rows();
    ASSERT_EQ(synced.size(), 3u);
    for (const library::DemoRow& row : synced) {
        EXPECT_EQ(row.path.compare(0, elsewhere.size(), elsewhere), 0) << row.path;
        EXPECT_NE(row.state, library::DemoState::Absent);
    }
    // The sync told the window the rows that took their data.
    std::set<std::string> toldWithNote;
    // Names go into a set, so a row announced more than once counts once. Only b.ndm was given a
    // note, and it shows up here only if the observer receives the row after its kept data has
    // been joined to it.
    for (const library::DemoRow& row : observer.changed)
        if (!row.note.empty())
            toldWithNote.insert(row.name);
    EXPECT_EQ(toldWithNote, std::set<std::string>{"b.ndm"});
    // Both edits count characters from the start of {"path":". Positions 2 to 5 are the word path,
    // replaced to leave an object without that key. Position 9 is just inside the empty value of a
    // blank row, where a path matching no demo is inserted. If demoRowJson stops writing the path
    // first, both offsets break.
    std::stringstream withoutData(library::demoRowJson(synced[0]).replace(2, 4, "chemin") + "\n"
                                  + library::demoRowJson(library::DemoRow{}).replace(9, 0, "/nulle/part.ndm"));
    const library::ImportReport nothing = empty->importJson(withoutData);
    EXPECT_EQ(nothing.refused, std::vector<std::string>{"ligne 1 : pas de chemin (« path »)"});
    EXPECT_EQ(nothing.withoutData, 1u);

    // Importing again changes nothing and adds no row.
    std::stringstream again(exported.str());
    // The exported paths still name the first root, so these three matches come from the
    // fingerprints. The note of b.ndm is already in place and must not be appended a second time,
    // which the comparison below would reveal.
    EXPECT_EQ(empty->importJson(again).matched, 3u);
    EXPECT_EQ(empty->rows().size(), 3u);
    EXPECT_EQ(playerData(*empty), before);
}

TEST_F(PlayerDataTest, ImportMatchesThePathFirstThenTheFingerprintOneRowPerObject)
{
    demo("a.ndm", "ETQW 1.4");
    // A byte for byte copy, so two rows share one fingerprint and the fingerprint alone cannot say
    // which of them an imported object belongs to.
    temp.file("root/copie.ndm", testfolder::readText(temp.at("root/a.ndm")));
    open();
    sync();
    const library::DemoRow a = rowsByPath().at("a.ndm");
    // Builds one line of import from the row of a.ndm, changing only the path, the fingerprint and
    // the note. The row is captured before any import, so the notes imported later never leak into
    // these objects.
    const auto line = [&](const std::string& path, const std::string& fingerprint, const std::string& note) {
        library::DemoRow changed = a;
        changed.path = path;
        changed.fingerprint = fingerprint;
        changed.note = note;
        return library::demoRowJson(changed) + "\n";
    };

    // Elsewhere on the other machine: one row only takes it, the one of the same name.
    std::stringstream byFingerprint(line(temp.at("ailleurs/a.ndm"), a.fingerprint, "par l'empreinte"));
    EXPECT_EQ(catalogue->importJson(byFingerprint).matched, 1u);
    auto rows = rowsByPath();
    EXPECT_EQ(rows.at("a.ndm").note, "par l'empreinte");
    EXPECT_EQ(rows.at("copie.ndm").note, "");

    // The same path: that row only, whatever the fingerprint says; an object
    // without a demo waits aside, and what is no demo's object is refused.
    std::stringstream byPath(line(temp.at("root/copie.ndm"), a.fingerprint, "de la copie")
                             + "pas du JSON\n{\"size\":3}\n\n[\"path\"]\n"
                             + line(temp.at("root/a.ndm"), a.fingerprint, "de l'original")
                             + line(temp.at("perdue.ndm"), "0000000000000003abc", "sans fichier")
                             + line(temp.at("root/a.ndm"), a.fingerprint, "encore"));
    const library::ImportReport report = catalogue->importJson(byPath);
    EXPECT_EQ(report.read, 7u);
    EXPECT_EQ(report.matched, 2u);
    EXPECT_EQ(report.keptAside, 1u);
    EXPECT_EQ(report.refused,
              (std::vector<std::string>{"ligne 2 : pas un objet JSON de démo", "ligne 3 : pas de chemin (« path »)",
                                        "ligne 5 : pas un objet JSON de démo",
                                        "ligne 8 : même chemin que la ligne 6"}));
    // The summary quotes the first three reasons and ends with an ellipsis, while the count still
    // says four. The full list stays in report.refused.
    EXPECT_EQ(library::importSummary(report),
              "7 objets lus : 2 associés à une démo, 1 mis de côté (associé à la prochaine actualisation), "
              "4 refusés (ligne 2 : pas un objet JSON de démo ; ligne 3 : pas de chemin (« path ») ; "
              "ligne 5 : pas un objet JSON de démo ; …).");
    rows = rowsByPath();
    ASSERT_EQ(rows.size(), 2u); // no row for the demo without a file
    // The note the row had from the import before stays, the new one after it.
    EXPECT_EQ(rows.at("a.ndm").note, "par l'empreinte\n\nde l'original");
    EXPECT_EQ(rows.at("copie.ndm").note, "de la copie");
}

TEST_F(PlayerDataTest, ImportAddsToTheRowsDataAndNeverErasesIt)
{
    demo("a.ndm", "ETQW 1.4");
    open();
    sync();
    library::DemoRow a = rowsByPath().at("a.ndm");
    catalogue->setFavourite({a.id}, true);
    catalogue->setTags({a.id}, {"clan", "finale"});
    catalogue->setNote({a.id}, "la mienne");

    // This copy was read before the three setters ran, so it has none of the player's data. It
    // keeps the path of a.ndm, which is what matches it to the row.
    library::DemoRow imported = a;
    imported.favourite = false;
    imported.tags = {"finale", "tournoi"};
    imported.note = "";
    std::stringstream withoutNote(library::demoRowJson(imported) + "\n");
    EXPECT_EQ(catalogue->importJson(withoutNote).matched, 1u);
    a = rowsByPath().at("a.ndm");
    EXPECT_TRUE(a.favourite);
    // Tags are merged as a union: the row's own come first in their order, then the new ones.
    // "finale" is in both lists and appears once, and "tournoi" goes to the end. The false
    // favourite and the empty note of the object leave the row's values alone.
    EXPECT_EQ(a.tags, (std::vector<std::string>{"clan", "finale", "tournoi"}));
    EXPECT_EQ(a.note, "la mienne");

    // Another note is added after the player's own, once however often the
    // same file is imported.
    imported.note = "celle du fichier";
    for (int time = 0; time < 2; ++time) {
        // Each pass needs a new stream, because an import reads its input to the end and a second
        // import of the same stream would find nothing.
        std::stringstream withNote(library::demoRowJson(imported) + "\n");
        catalogue->importJson(withNote);
        EXPECT_EQ(rowsByPath().at("a.ndm").note, "la mienne\n\ncelle du fichier");
    }
}

TEST_F(PlayerDataTest, ImportSummaryIsOneFrenchSentence)
{
    library::ImportReport report;
    EXPECT_EQ(library::importSummary(report), "Aucun objet lu.");
    report.read = 5;
    report.matched = 3;
    report.keptAside = 1;
    report.refused = {"ligne 4 : taille (« size ») hors limites"};
    // The parts account for every object read, 3 + 1 + 1 = 5, and a count of zero is left out, so
    // nothing is said here of ignored objects. Nouns and participles agree with their own number:
    // "5 objets lus" but "1 refusé".
    EXPECT_EQ(library::importSummary(report),
              "5 objets lus : 3 associés à une démo, 1 mis de côté (associé à la prochaine actualisation), "
              "1 refusé (ligne 4 : taille (« size ») hors limites).");
    report = {};
    report.read = 1;
    report.withoutData = 1;
    EXPECT_EQ(library::importSummary(report), "1 objet lu : 1 ignoré (aucune démo et rien à garder).");
}

// An object an import must refuse, alone among good ones.
struct BadObject {
    // Also the suffix of the generated test name, so it must be unique in the table and made of
    // letters, digits or underscores only, as GoogleTest requires.
    const char* name;
    std::string object;
    std::string reason;      // after "ligne N : "
    bool brokenJson = false; // in an array, the rest of the file cannot be read
};

// GoogleTest finds this overload by argument lookup and calls it to show the parameter. Without it
// a failing case would be printed as the raw bytes of the structure.
void PrintTo(const BadObject& bad, std::ostream* out)
{
    *out << bad.name;
}

// These strings are built at run time, in the order they are defined in the file, and the table
// below copies them. They must stay above it, or the table would read strings not yet constructed.
const std::string kNotAnObject = "pas un objet JSON de démo";
const std::string kSizeOut = "taille (« size ») hors limites";
const std::string kWrongType =
    "une valeur n'a pas le type attendu (« modified », « fingerprint », « favourite », « tags » ou « note »)";

// No path here belongs to a synced demo. Several objects have a second defect, and the expected
// reason then fixes the order of the checks: NegativeSize has a note but no fingerprint, yet it is
// the size that is reported. The entries marked true are those whose JSON itself cannot be parsed;
// the others parse and are refused for what they contain.
const BadObject kBadObjects[] = {
    {"HugeSize", R"({"path":"/ailleurs/x.ndm","size":1e300,"fingerprint":"ab","note":"n"})", kSizeOut},
    {"SizeBeyondADouble", R"({"path":"/ailleurs/x.ndm","size":-1e400,"note":"n"})", kSizeOut},
    {"NegativeSize", R"({"path":"/ailleurs/x.ndm","size":-1,"note":"n"})", kSizeOut},
    {"FractionalSize", R"({"path":"/ailleurs/x.ndm","size":1.5,"note":"n"})", kSizeOut},
    {"SizeAsText", R"({"path":"/ailleurs/x.ndm","size":"12","note":"n"})", "taille (« size ») qui n'est pas un nombre"},
    {"HugeHours", R"({"path":"/ailleurs/x.ndm","modified":"2026-12-17T99999999999999:00:00Z"})",
     "date (« modified ») illisible : 2026-12-17T99999999999999:00:00Z"},
    {"NoSuchDay", R"({"path":"/ailleurs/x.ndm","modified":"2026-02-30T10:00:00Z"})",
     "date (« modified ») illisible : 2026-02-30T10:00:00Z"},
    {"FavouriteAsText", R"({"path":"/ailleurs/x.ndm","favourite":"oui"})", kWrongType},
    {"NoteAsNumber", R"({"path":"/ailleurs/x.ndm","note":12})", kWrongType},
    {"NoPath", R"({"fingerprint":"ab","note":"n"})", "pas de chemin (« path »)"},
    {"DataWithoutDemoOrFingerprint", R"({"path":"/ailleurs/x.ndm","note":"n"})",
     "aucune démo à ce chemin, et sans empreinte (« fingerprint ») elle ne pourra pas être retrouvée"},
    {"NestedObject", R"({"path":"/ailleurs/x.ndm","autre":{"a":1}})", kNotAnObject, true},
    {"ListOfNumbers", R"({"path":"/ailleurs/x.ndm","maps":[1,2]})", kNotAnObject, true},
    {"NumberWithoutDigits", R"({"path":"/ailleurs/x.ndm","size":-})", kNotAnObject, true},
    {"LoneSurrogate", R"({"path":"/ailleurs/x.ndm","note":"\udc00"})", kNotAnObject, true},
    {"EscapeCutShort", R"({"path":"/ailleurs/x.ndm","note":"\u12"})", kNotAnObject, true},
    {"StringNeverClosed", R"({"path":"/ailleurs/x.ndm","note":"n)", kNotAnObject, true},
};

// Each case runs on a fresh catalogue of two demos without notes. The notes exist only in the JSON
// held by good, so a note found on a row afterwards proves that its object was imported.
class ImportRefusalTest : public LibraryFixture, public ::testing::WithParamInterface<BadObject> {
protected:
    // a.ndm and b.ndm synced; the good objects give each a note.
    void SetUp() override
    {
        demo("a.ndm", "ETQW 1.4");
        demo("b.ndm", "ETQW 1.3");
        open();
        sync();
        // The tests rely on the order of this loop: good[0] must belong to a.ndm and good[1] to
        // b.ndm, since they put the bad object between the two and expect only the second to be
        // lost.
        for (const auto& [path, row] : rowsByPath()) {
            library::DemoRow noted = row;
            noted.note = "note de " + path;
            good.push_back(library::demoRowJson(noted));
        }
    }

    // The note of a.ndm is expected in both cases because its object comes before the bad one.
    // Pass false when reading stops at the bad object, so that b.ndm is never reached. The row
    // count shows that a refused object adds no row.
    void expectNotes(bool bNoted)
    {
        const auto rows = rowsByPath();
        EXPECT_EQ(rows.at("a.ndm").note, "note de a.ndm");
        EXPECT_EQ(rows.at("b.ndm").note, bNoted ? "note de b.ndm" : "");
        EXPECT_EQ(rows.size(), 2u);
    }

    std::vector<std::string> good;
};

TEST_P(ImportRefusalTest, InLinesTheObjectAloneIsRefused)
{
    const BadObject& bad = GetParam();
    // As a Windows editor may save it: a byte order mark and CRLF.
    std::stringstream in("\xEF\xBB\xBF" + good[0] + "\r\n" + bad.object + "\r\n" + good[1] + "\r\n");
    const library::ImportReport report = catalogue->importJson(in);
    EXPECT_EQ(catalogue->lastError(), "");
    EXPECT_EQ(report.read, 3u);
    EXPECT_EQ(report.matched, 2u);
    EXPECT_EQ(report.refused, std::vector<std::string>{"ligne 2 : " + bad.reason});
    expectNotes(true);
}

// Spread over lines: a line break after each brace.
std::string spread(std::string object)
{
    object.insert(1, "\n    ");
    // The object whose string is never closed has no final brace. It is left as it is, since a
    // line break put before its last character would fall inside the string.
    if (object.back() == '}')
        object.insert(object.size() - 1, "\n  ");
    return "  " + object;
}

TEST_P(ImportRefusalTest, InAnArrayTheObjectOrTheRestIsRefused)
{
    const BadObject& bad = GetParam();
    // Lines 2 to 4 hold the first object, the bad one starts on line 5.
    std::stringstream in("[\n" + spread(good[0]) + ",\n" + spread(bad.object) + ",\n" + spread(good[1]) + "\n]\n");
    const library::ImportReport report = catalogue->importJson(in);
    // When the JSON is broken there is no telling where the object ends, so reading stops there:
    // the first object and the bad one make two read, one of them matched. Otherwise the bad
    // object is skipped whole and the third is read as usual.
    EXPECT_EQ(report.read, bad.brokenJson ? 2u : 3u);
    EXPECT_EQ(report.matched, bad.brokenJson ? 1u : 2u);
    EXPECT_EQ(report.refused,
              std::vector<std::string>{"ligne 5 : "
                                       + (bad.brokenJson ? "JSON illisible ; la suite du fichier n'est pas lue"
                                                         : bad.reason)});
    expectNotes(!bad.brokenJson);
}

INSTANTIATE_TEST_SUITE_P(Library, ImportRefusalTest, ::testing::ValuesIn(kBadObjects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerDataTest, ImportReadsTheWindowsJsonArrayAndLongLines)
{
    demo("a.ndm", "ETQW 1.4");
    demo("b.ndm", "ETQW 1.4 maps/ark");
    open();
    sync();
    const library::RowStore stored = catalogue->rows();
    // Works on copies, so the catalogue learns of the note and the favourite through the import
    // alone.
    std::vector<library::DemoRow> rows(stored.begin(), stored.end());
    rows[0].note = std::string(4 << 20, 'n'); // one line of 4 MiB
    rows[1].favourite = true;
    // The window's export: one array, an object per line.
    std::stringstream array("[\n" + library::demoRowJson(rows[0]) + ",\n" + library::demoRowJson(rows[1]) + "\n]\n");
    const library::ImportReport report = catalogue->importJson(array);
    EXPECT_EQ(report.read, 2u);
    EXPECT_EQ(report.matched, 2u);
    EXPECT_TRUE(report.refused.empty());
    EXPECT_EQ(catalogue->rows()[0].note.size(), std::size_t(4 << 20));
    EXPECT_TRUE(catalogue->rows()[1].favourite);

    // Numbers of millions of digits are read where they lie, then refused.
    std::string longNumbers = "{\"path\":\"/x.ndm\",\"size\":" + std::string(4 << 20, '7') + "}\n"
        + "{\"path\":\"/x.ndm\",\"size\":0." + std::string(4 << 20, '0') + "1}\n";
    std::stringstream lines(longNumbers);
    const library::ImportReport numbers = catalogue->importJson(lines);
    // The first size is far too large. The second is a fraction so small that a double would round
    // it to 0, a valid size, so it has to be refused from its digits and not from its rounded
    // value.
    EXPECT_EQ(numbers.refused, (std::vector<std::string>{"ligne 1 : " + kSizeOut, "ligne 2 : " + kSizeOut}));

    std::stringstream empty("  \n\n"), emptyArray("[ ]");
    EXPECT_EQ(catalogue->importJson(empty).read, 0u);
    EXPECT_EQ(catalogue->importJson(emptyArray).read, 0u);
}

TEST_F(PlayerDataTest, TrashedDemoTakesItsDataBackWhenItReturns)
{
    const std::string a = demo("a.ndm", "ETQW 1.4 maps/valley");
    const std::string b = demo("b.ndm", "ETQW 1.4 maps/ark");
    const std::string c = demo("c.ndm", "ETQW 1.4 maps/sewer");
    open();
    sync();
    const auto rows = rowsByPath();
    catalogue->setNote({rows.at("a.ndm").id}, "revient au même endroit");
    catalogue->setTags({rows.at("c.ndm").id}, {"revient ailleurs"});
    for (const std::string& trashed : {a, b, c}) {
        // The file leaves the disk before the catalogue is told. The trash folder lies beside the
        // root, not in it, so a sync does not find the demos there.
        librarytest::moveFile(trashed, temp.at("corbeille/" + fileNameOf(trashed)));
        EXPECT_TRUE(catalogue->fileDeleted(rowsByPath().at(fileNameOf(trashed)).id));
    }
    // b.ndm held nothing: its row is gone; the others wait, absent.
    auto after = rowsByPath();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at("a.ndm").state, library::DemoState::Absent);
    EXPECT_EQ(after.at("c.ndm").state, library::DemoState::Absent);
    // A sync while the files are still away: the absent rows must survive it with their data, or
    // there would be nothing to give back below.
    sync();

    librarytest::moveFile(temp.at("corbeille/a.ndm"), a);
    librarytest::moveFile(temp.at("corbeille/c.ndm"), temp.at("root/restaurees/c.ndm"));
    sync();
    after = rowsByPath();
    ASSERT_EQ(after.size(), 2u);
    // The same id means the waiting row was revived, not replaced by a new one. For c.ndm, back in
    // another folder, the path no longer matches and the fingerprint has to make the link.
    EXPECT_EQ(after.at("a.ndm").id, rows.at("a.ndm").id);
    EXPECT_EQ(after.at("a.ndm").note, "revient au même endroit");
    EXPECT_EQ(after.at("a.ndm").state, library::DemoState::Playable);
    EXPECT_EQ(after.at("restaurees/c.ndm").id, rows.at("c.ndm").id);
    EXPECT_EQ(after.at("restaurees/c.ndm").tags, std::vector<std::string>{"revient ailleurs"});
}

TEST_F(PlayerDataTest, RenameOntoAnAbsentRowKeepsThatRowsDataForItsDemo)
{
    const std::string a = demo("a.ndm", "ETQW 1.4 maps/valley");
    const std::string b = demo("b.ndm", "ETQW 1.4 maps/ark");
    open();
    sync();
    const auto rows = rowsByPath();
    catalogue->setNote({rows.at("a.ndm").id}, "celle de a");
    catalogue->setNote({rows.at("b.ndm").id}, "celle de b");
    librarytest::moveFile(a, temp.at("corbeille/a.ndm"));
    catalogue->fileDeleted(rows.at("a.ndm").id);

    // b.ndm renamed to a.ndm: the absent row of that name makes way.
    librarytest::moveFile(b, a);
    // The row of b.ndm keeps its id and its note and takes the new path. The absent row that held
    // this path disappears, but its note has to be kept under its fingerprint for the demo to find
    // later.
    EXPECT_TRUE(catalogue->fileRenamed(rows.at("b.ndm").id, a));
    auto after = rowsByPath();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.at("a.ndm").id, rows.at("b.ndm").id);
    EXPECT_EQ(after.at("a.ndm").note, "celle de b");

    // The first a.ndm back from the trash, under another name: its note joins it.
    librarytest::moveFile(temp.at("corbeille/a.ndm"), temp.at("root/a-retrouvee.ndm"));
    // The returning demo has a name no row ever had, so its note can only come back through the
    // fingerprint. The present a.ndm has other contents and must not receive it.
    sync();
    after = rowsByPath();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at("a-retrouvee.ndm").note, "celle de a");
    EXPECT_EQ(after.at("a.ndm").note, "celle de b");
}

TEST_F(PlayerDataTest, ExportHasTheKeysOfNdminfoAndTheCatalogues)
{
    const std::string path = demo("base/demos/a «x» é.ndm", "ETQW 1.4 pigmod maps/valley maps/ark");
    open();
    sync();
    const library::DemoRow row = catalogue->rows().at(0);
    catalogue->setTags({row.id}, {"clan"});
    catalogue->setNote({row.id}, "dit \"bien\"");
    std::stringstream exported;
    catalogue->exportJson(exported);
    const std::string json = exported.str();
    // Pins the order of the keys as well as their values. The maps are exported under their
    // display names and not in the order the demo mentions them: valley comes first in the file,
    // "The Ark" first in the export.
    const std::string expectedStart = "{\"path\":" + logic::jsonString(path) + ",\"size\":"
        + std::to_string(row.size) + ",\"sizeText\":\"0ko\",\"version\":\"1.4\",\"mod\":\"pigmod\","
          "\"maps\":[\"The Ark\",\"Valley\"],\"state\":\"playable\",\"fingerprint\":\""
        + row.fingerprint + "\",\"favourite\":false,\"tags\":[\"clan\"],\"note\":\"dit \\\"bien\\\"\",\"modified\":\"";
    EXPECT_EQ(json.substr(0, expectedStart.size()), expectedStart);
    // The date depends on when the file was written, so only its length is checked: 20 characters
    // of date, then the quote, the brace and the line break. An extra key after it would make the
    // text too long.
    EXPECT_EQ(json.size(), expectedStart.size() + std::string("2026-12-17T18:30:00Z\"}\n").size()) << json;
}

} // namespace
