// What the tests of the catalogue file share: SQLite on the file as another
// program uses it (to read it, spoil it or hold it), and the files beside it.
#pragma once

#include "../TestFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace librarytest {

// The files of a folder whose names begin with `prefix`.
inline std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& name : testfolder::namesIn(folder))
        if (name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(name);
    return found;
}

// Runs SQL on a catalogue file with SQLite itself, as another program would.
inline void runSql(const std::string& file, const std::string& sql)
{
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &connection), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(connection) << " in " << sql;
    sqlite3_close(connection);
}

// The first column of each row that a query gives, as text.
inline std::vector<std::string> queryLines(const std::string& file, const std::string& sql)
{
    std::vector<std::string> lines;
    sqlite3* connection = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << file;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(connection) << " in " << sql;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        lines.emplace_back(text ? text : "");
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return lines;
}

// The one value a query gives ("" none).
inline std::string queryValue(const std::string& file, const std::string& sql)
{
    const std::vector<std::string> lines = queryLines(file, sql);
    return lines.empty() ? std::string() : lines.front();
}

// The player's data that a catalogue file holds, in its rows or kept aside
// for a later sync: one sorted line per demo, "fingerprint|favourite|tags|note".
inline std::vector<std::string> playerDataIn(const std::string& file)
{
    const char* const columns = "fingerprint || '|' || favourite || '|' || replace(tags, char(10), ',') || '|' || note";
    std::vector<std::string> lines = queryLines(
        file, std::string("SELECT ") + columns + " FROM demo WHERE favourite <> 0 OR tags <> '' OR note <> '' "
                  + "UNION ALL SELECT " + columns + " FROM kept_data");
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Overwrites the pages of one index of a closed catalogue: its check then
// fails, while its rows can still be read.
inline void spoilIndex(const std::string& file, const std::string& index)
{
    const long long page = std::stoll(queryValue(file, "SELECT rootpage FROM sqlite_master WHERE name = '" + index + "'"));
    const long long pageSize = std::stoll(queryValue(file, "PRAGMA page_size"));
    std::fstream out(testfolder::fsPath(file), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp((page - 1) * pageSize);
    const std::string garbage(static_cast<std::size_t>(pageSize), '\xff');
    out.write(garbage.data(), pageSize);
    ASSERT_TRUE(out.good()) << file;
}

// Holds a catalogue file as another program does while it writes: its write
// lock only (readers go on), or the whole file (no other connection may
// even read it), until released.
class FileHolder {
public:
    enum class Hold { Writes, Everything };

    FileHolder(const std::string& file, Hold hold)
    {
        if (sqlite3_open(file.c_str(), &connection_) != SQLITE_OK)
            return;
        const char* sql = hold == Hold::Writes ? "BEGIN IMMEDIATE; SELECT count(*) FROM demo"
                                               : "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                                                 "SELECT count(*) FROM demo";
        holds_ = sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileHolder() { release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Whether it took the file: a test checks it before it counts on it.
    bool holds() const { return holds_; }

    // Lets the file go, changing nothing (closing ends the exclusive hold).
    void release()
    {
        sqlite3_close(connection_);
        connection_ = nullptr;
        holds_ = false;
    }

private:
    sqlite3* connection_ = nullptr;
    bool holds_ = false;
};

} // namespace librarytest
