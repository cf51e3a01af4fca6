// The library's search filter and its column sort, over rows made by hand.
#include <Catalogue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using library::DemoRow;

DemoRow row(const std::string& path, const std::string& version, const std::string& mod,
            std::vector<std::size_t> maps, bool favourite, std::vector<std::string> tags, const std::string& note,
            std::uint64_t size = 0)
{
    DemoRow r;
    r.path = path;
    r.name = path.substr(path.rfind('/') + 1);
    r.version = version;
    r.mod = mod;
    r.maps = std::move(maps);
    r.favourite = favourite;
    r.tags = std::move(tags);
    r.note = note;
    r.size = size;
    return r;
}

// Map indices: 0 Area 22, 1 The Ark, 9 Valley, 10 Volcano.
const std::vector<DemoRow> kRows = {
    row("/d/base/Finale Clan.ndm", "1.4", "", {9}, true, {"clan", "tournoi"}, "Été 2008, belle partie"),
    row("/d/pigmod/entrainement.ndm", "1.3", "pigmod", {0, 1}, false, {"solo"}, ""),
    row("/d/etqwpro/match.ndm", "1.4", "etqwpro", {10}, false, {}, "valley rush raté"),
    row("/d/old/sans-version.ndm", "", "", {}, false, {"Clanwar"}, ""),
};

struct FilterCase {
    const char* text;
    std::vector<std::string> names; // the rows kept, in kRows order
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, KeepsTheRowsEveryTermMatches)
{
    const library::Filter filter(GetParam().text);
    std::vector<std::string> kept;
    for (const DemoRow& r : kRows)
        if (filter.matches(r))
            kept.push_back(r.name);
    EXPECT_EQ(kept, GetParam().names) << "filter: " << GetParam().text;
}

const FilterCase kFilterCases[] = {
    {"", {"Finale Clan.ndm", "entrainement.ndm", "match.ndm", "sans-version.ndm"}},
    {"   ", {"Finale Clan.ndm", "entrainement.ndm", "match.ndm", "sans-version.ndm"}},
    // Free words: name, maps, mod, tags and note, letter case ignored.
    {"FINALE", {"Finale Clan.ndm"}},
    {"valley", {"Finale Clan.ndm", "match.ndm"}},
    {"ark", {"entrainement.ndm"}},
    {"pigmod", {"entrainement.ndm"}},
    {"tournoi", {"Finale Clan.ndm"}},
    {"clan", {"Finale Clan.ndm", "sans-version.ndm"}},
    {"été", {"Finale Clan.ndm"}},
    {"ÉTÉ", {"Finale Clan.ndm"}},
    {"RATÉ", {"match.ndm"}},
    {"clan tournoi", {"Finale Clan.ndm"}},
    {"clan solo", {}},
    {"\"belle partie\"", {"Finale Clan.ndm"}},
    {"\"partie belle\"", {}},
    // Terms.
    {"version:1.4", {"Finale Clan.ndm", "match.ndm"}},
    {"version:1", {}},
    {"mod:pigmod", {"entrainement.ndm"}},
    {"MOD:EtqwPro", {"match.ndm"}},
    // A demo that names no mod is of mod "Base", as the table shows it.
    {"mod:base", {"Finale Clan.ndm", "sans-version.ndm"}},
    {"BASE", {"Finale Clan.ndm", "sans-version.ndm"}},
    {"mod:base version:1.4", {"Finale Clan.ndm"}},
    {"map:valley", {"Finale Clan.ndm"}},
    {"map:area", {"entrainement.ndm"}},
    {"tag:clan", {"Finale Clan.ndm"}},
    {"tag:Clanwar", {"sans-version.ndm"}},
    {"tag:cla", {}},
    {"fav:oui", {"Finale Clan.ndm"}},
    {"fav:non", {"entrainement.ndm", "match.ndm", "sans-version.ndm"}},
    {"fav:oui version:1.3", {}},
    {"map:volcano valley", {"match.ndm"}},
    // What is no term is a word: it matches where the text is.
    {"fav:peut-etre", {}},
    {"map:", {}},
};

INSTANTIATE_TEST_SUITE_P(Library, FilterTest, ::testing::ValuesIn(kFilterCases));

TEST(FilterTest, EmptyOnlyWithoutTerms)
{
    EXPECT_TRUE(library::Filter("").empty());
    EXPECT_TRUE(library::Filter("  ").empty());
    EXPECT_FALSE(library::Filter("fav:oui").empty());
}

std::vector<std::string> namesOf(const std::vector<DemoRow>& rows)
{
    std::vector<std::string> names;
    for (const DemoRow& r : rows)
        names.push_back(r.name);
    return names;
}

TEST(SortRowsTest, SortsByTheColumnAndTiesKeepPathOrder)
{
    std::vector<DemoRow> rows = {
        row("/b/zeta.ndm", "1.4", "", {}, false, {}, "", 300),
        row("/a/Alpha.ndm", "1.3", "", {}, true, {}, "", 100),
        row("/c/beta.ndm", "1.4", "", {}, false, {}, "", 300),
        row("/a/gamma.ndm", "1.4", "", {}, true, {}, "", 200),
    };
    library::sortRows(rows, library::Column::Name, true);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"Alpha.ndm", "beta.ndm", "gamma.ndm", "zeta.ndm"}));
    library::sortRows(rows, library::Column::Size, false);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"zeta.ndm", "beta.ndm", "gamma.ndm", "Alpha.ndm"}));
    library::sortRows(rows, library::Column::Version, true);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"Alpha.ndm", "gamma.ndm", "zeta.ndm", "beta.ndm"}));
    library::sortRows(rows, library::Column::Favourite, false);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"Alpha.ndm", "gamma.ndm", "zeta.ndm", "beta.ndm"}));
    library::sortRows(rows, library::Column::Folder, true);
    EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"Alpha.ndm", "gamma.ndm", "zeta.ndm", "beta.ndm"}));
}

} // namespace
