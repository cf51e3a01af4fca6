// The compact store of many rows: every field comes back as it was given,
// through replacements, removals, the store made anew and sorts.
#include <Catalogue.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using library::DemoRow;
using library::DemoState;
using library::RowStore;

auto fieldsOf(const DemoRow& row)
{
    return std::tie(row.id, row.path, row.name, row.archive, row.entry, row.entryIndex, row.root, row.size,
                    row.modified, row.version, row.mod, row.maps, row.fingerprint, row.state, row.reason,
                    row.favourite, row.tags, row.note);
}

void expectRows(const RowStore& store, const std::vector<DemoRow>& expected)
{
    ASSERT_EQ(store.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(fieldsOf(store[i]) == fieldsOf(expected[i])) << "row " << i << ": " << expected[i].path;
}

DemoRow plainRow(std::int64_t id, const std::string& folder, const std::string& name)
{
    DemoRow row;
    row.id = id;
    row.path = folder + "/" + name;
    row.name = name;
    row.root = folder;
    row.size = 1000 + static_cast<std::uint64_t>(id);
    row.modified = 1'700'000'000 + id;
    row.version = "ETQW 1.4";
    row.mod = id % 2 ? "pigmod" : "";
    row.maps = {static_cast<std::size_t>(id % 11)};
    row.fingerprint = "3:" + std::to_string(id) + "0123456789abcdef0123456789abcdef";
    row.state = DemoState::Playable;
    return row;
}

std::vector<DemoRow> rowsOfEveryKind()
{
    std::vector<DemoRow> rows;
    rows.push_back(plainRow(1, "/demos", "a.ndm"));
    DemoRow entry = plainRow(2, "/demos", "finale.ndm");
    entry.archive = "/demos/tournoi.zip";
    entry.entry = "2008/finale.ndm";
    entry.path = entry.archive + "/" + entry.entry;
    entry.entryIndex = 7;
    rows.push_back(entry);
    DemoRow unreadable = plainRow(3, "/demos", "b.ndm");
    unreadable.state = DemoState::Unreadable;
    unreadable.reason = "Accès refusé";
    unreadable.version.clear();
    unreadable.maps.clear();
    unreadable.fingerprint.clear();
    rows.push_back(unreadable);
    DemoRow noted = plainRow(4, "/démos/équipe", "c.ndm");
    noted.favourite = true;
    noted.tags = {"finale", "à revoir"};
    noted.note = "deux lignes\nde note";
    rows.push_back(noted);
    // A name that is not the end of its path (a row made otherwise than by
    // the catalogue) is kept as given.
    DemoRow otherName = plainRow(5, "/demos", "d.ndm");
    otherName.name = "autre.ndm";
    rows.push_back(otherName);
    DemoRow manyMaps = plainRow(6, "/demos", "e.ndm");
    manyMaps.maps = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3};
    manyMaps.state = DemoState::Absent;
    rows.push_back(manyMaps);
    rows.push_back(DemoRow()); // every field empty
    return rows;
}

TEST(RowStoreTest, EveryFieldComesBackAsItWasGiven)
{
    const std::vector<DemoRow> rows = rowsOfEveryKind();
    const RowStore store(rows);
    expectRows(store, rows);
    // Read through the iterator, and as views of the same fields.
    std::vector<DemoRow> iterated(store.begin(), store.end());
    ASSERT_EQ(iterated.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(fieldsOf(iterated[i]) == fieldsOf(rows[i])) << i;
        EXPECT_TRUE(fieldsOf(library::RowView(rows[i]).row()) == fieldsOf(rows[i])) << i;
        EXPECT_EQ(store.id(i), rows[i].id);
        EXPECT_EQ(store.state(i), rows[i].state);
        EXPECT_EQ(store.fileSize(i), rows[i].size);
        EXPECT_EQ(store.fingerprint(i), rows[i].fingerprint);
    }
    EXPECT_THROW(store.at(rows.size()), std::out_of_range);
}

TEST(RowStoreTest, ReplacedAndRemovedRowsLeaveTheOthersWhole)
{
    // Long paths replaced twice over: most of the texts held are then no
    // row's, and the store is made anew.
    std::vector<DemoRow> rows;
    for (std::int64_t i = 0; i < 2000; ++i)
        rows.push_back(plainRow(i + 1, "/demos/" + std::string(1000, 'a' + i % 26), "d" + std::to_string(i) + ".ndm"));
    rows[10].note = "gardée";
    rows[10].tags = {"finale"};
    RowStore store(rows);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < rows.size(); i += 2) {
            rows[i].path = "/ailleurs" + std::to_string(round) + rows[i].path;
            rows[i].root = "/ailleurs" + std::to_string(round);
            rows[i].favourite = !rows[i].favourite;
            store.set(i, rows[i]);
        }
    }
    // The player's data goes and comes back on a row of its own.
    rows[10].note.clear();
    rows[10].tags.clear();
    store.set(10, rows[10]);
    rows[12].note = "nouvelle";
    store.set(12, rows[12]);
    expectRows(store, rows);

    // A row given from the store itself, while the store grows (its note
    // is kept apart, where a row without one takes a new place).
    rows[0] = rows[12];
    store.set(0, store.view(12));
    expectRows(store, rows);

    std::vector<bool> gone(rows.size());
    std::vector<DemoRow> kept;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        gone[i] = i % 3 == 0;
        if (!gone[i])
            kept.push_back(rows[i]);
    }
    store.erase(gone);
    expectRows(store, kept);
}

TEST(RowStoreTest, SortsAsAVectorOfTheSameRowsSorts)
{
    std::vector<DemoRow> rows = rowsOfEveryKind();
    for (std::int64_t i = 10; i < 60; ++i) {
        DemoRow row = plainRow(i, "/demos/lot" + std::to_string(i % 4), "demo_" + std::to_string(i % 13) + ".ndm");
        row.favourite = i % 5 == 0;
        row.state = static_cast<DemoState>(i % 6);
        row.tags = i % 7 == 0 ? std::vector<std::string>{"t" + std::to_string(i % 3)} : std::vector<std::string>{};
        rows.push_back(row);
    }
    using library::Column;
    for (const Column column : {Column::Favourite, Column::Name, Column::Folder, Column::Version, Column::Mod,
                                Column::Maps, Column::Size, Column::Date, Column::State, Column::Tags, Column::Note}) {
        for (const bool ascending : {true, false}) {
            std::vector<DemoRow> sorted = rows;
            library::sortRows(sorted, column, ascending);
            RowStore store(rows);
            library::sortRows(store, column, ascending);
            expectRows(store, sorted);
        }
    }
}

} // namespace
