// What the catalogue's source files share: the connection and the reading
// and writing of rows.
#pragma once

#include "Catalogue.h"
#include "Database.h"

#include <DemoScanner.h>

#include <string>
#include <vector>

namespace library {

// Where a row's file is, as the table keeps it.
enum class Presence : int { Here = 0, Offline = 1, Absent = 2 };

// The columns every row query reads, in the order rowAt takes them.
inline constexpr const char* kRowColumns =
    "id, path, name, root, size, modified, version, mod, maps, fingerprint, presence, unreadable, "
    "favourite, tags, note";

struct Catalogue::Impl {
    sqlite3* connection = nullptr;
    std::string installedVersion;
    std::string lastError;

    ~Impl() { sqlite3_close(connection); }

    DemoRow rowAt(const db::Statement& statement) const;
    std::vector<DemoRow> selectRows(const std::string& where, std::int64_t parameter = 0);
    std::vector<DemoRow> rowsWithIds(const std::vector<std::int64_t>& ids);
    std::vector<Root> roots();
    // The root that `path` lies below, "" when none.
    std::string rootOf(const std::string& path);
    // Makes the game user folder found at this start the default root; the
    // rows of a former default root that is gone follow their files there.
    void followDefaultRoot(const std::string& defaultRoot);
};

// The maps as the table keeps them: indices joined by commas.
std::string mapsText(const std::vector<std::size_t>& maps);
// Reads mapsText's form back; false when an item is no index of a known map.
bool parseMaps(const std::string& text, std::vector<std::size_t>& maps);
// Tags as the table keeps them: one per line.
std::string tagsText(const std::vector<std::string>& tags);
// The tags a player gave, trimmed, without empty ones or repeats.
std::vector<std::string> cleanTags(const std::vector<std::string>& tags);

// The last part of a path (either separator on Windows).
std::string fileNameOf(const std::string& path);
// The path without its trailing separators (a root's own spelling).
std::string withoutTrailingSeparator(std::string path);

} // namespace library

namespace library {

// Reads back one line of demoRowJson: the row's path, size, version, mod,
// maps, fingerprint, modified time and player data. False when the line is
// no such object.
bool parseRowJson(const std::string& line, DemoRow& row);

} // namespace library
