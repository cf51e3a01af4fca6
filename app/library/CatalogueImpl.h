// What the catalogue's source files share: the connection and the reading
// and writing of rows.
#pragma once

#include "Catalogue.h"
#include "Database.h"

#include <DemoScanner.h>

#include <platform/Platform.h>

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// Where a row's file is, as the table keeps it.
enum class Presence : int { Here = 0, Offline = 1, Absent = 2 };

// The SQL condition of a row (or kept entry) that holds none of the player's data.
inline constexpr const char* kNoPlayerData = "favourite = 0 AND tags = '' AND note = ''";

// The player's data as the tables keep it (tags one per line).
struct PlayerData {
    bool favourite = false;
    std::string tags;
    std::string note;
    bool empty() const { return !favourite && tags.empty() && note.empty(); }
};

// The columns every row query reads, in the order rowAt takes them.
inline constexpr const char* kRowColumns =
    "id, path, name, root, size, modified, version, mod, maps, fingerprint, presence, unreadable, "
    "favourite, tags, note, archive, entry, entryIndex";

struct Catalogue::Impl {
    sqlite3* connection = nullptr;
    std::string file; // "" in memory
    std::optional<platform::FileIdentity> identity; // of the file opened
    std::string installedVersion;
    std::string lastError;

    ~Impl() { close(); }
    // Closes the connection; the last one to a file notes beside it that
    // the file was closed cleanly.
    void close();

    // The row the statement stands on (kRowColumns), as views into it; its
    // maps and tags are read into `maps` and `tags`, which the view sees.
    RowView viewAt(const db::Statement& statement, std::vector<std::size_t>& maps, std::vector<std::string>& tags) const;
    DemoRow rowAt(const db::Statement& statement) const;
    // Each row the condition selects, to `take` as it is read; a read that
    // fails stops there and says why in lastError.
    void eachRow(const std::string& where, std::int64_t parameter, const std::function<void(const RowView&)>& take);
    std::vector<DemoRow> selectRows(const std::string& where, std::int64_t parameter = 0);
    std::vector<DemoRow> rowsWithIds(const std::vector<std::int64_t>& ids);
    std::vector<Root> roots();
    // The root that `path` lies below, "" when none.
    std::string rootOf(const std::string& path);
    // Keeps player data that no row holds any more, for the sync to give to
    // the demo with this fingerprint. Without a fingerprint or data, or when
    // the same entry is already kept, nothing is written.
    void keepAside(const std::string& fingerprint, const std::string& path, const PlayerData& data);
    // Makes the game user folder found at this start the default root; the
    // rows of a former default root that is gone follow their files there.
    void followDefaultRoot(const std::string& defaultRoot);
};

// The maps as the table keeps them: indices joined by commas.
std::string mapsText(const std::vector<std::size_t>& maps);
// Reads mapsText's form back; false when an item is no index of a known map.
bool parseMaps(std::string_view text, std::vector<std::size_t>& maps);
// The parts of a text between separators (none for an empty text).
std::vector<std::string> splitText(std::string_view text, char separator);
// Tags as the table keeps them: one per line.
std::string tagsText(const std::vector<std::string>& tags);
// The tags a player gave, trimmed, without empty ones or repeats.
std::vector<std::string> cleanTags(const std::vector<std::string>& tags);

// The last part of a path (either separator on Windows).
std::string fileNameOf(std::string_view path);
// A time as UTC text: "2026-12-17T18:30:00Z".
std::string utcText(std::int64_t seconds);
// Either separator of the platform ('/' too on Windows).
bool isPathSeparator(char c);
// The row's folder: its path without the file name (the separator stays),
// a view into the row's path.
std::string_view folderOf(const RowView& row);
// The longest of `roots` that `path` lies below, "" when none.
std::string rootCovering(const std::string& path, const std::vector<std::string>& roots);
// The path without its trailing separators (a root's own spelling).
std::string withoutTrailingSeparator(std::string path);

} // namespace library

namespace library {

// One object of an import, read back from demoRowJson's keys.
struct ImportedRow {
    std::size_t line = 0;  // where the object begins in the file, from 1
    DemoRow row;           // its path, fingerprint, size, time and player data
    std::string refusal;   // why it cannot be imported, in French ("" it can)
};

// Reads an import: lines of demoRowJson, or one JSON array of such objects
// over any number of lines. Whatever the text holds, this neither throws nor
// reads out of range: what cannot be taken is an object refused, and an
// array broken midway ends the reading with a refusal.
std::vector<ImportedRow> readImport(std::istream& in);

} // namespace library
