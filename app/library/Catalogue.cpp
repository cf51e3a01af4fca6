// The rows, the roots and the player's data. Opening the file is in
// CatalogueFile.cpp, the sync in Sync.cpp.
#include "CatalogueImpl.h"

#include <GamePaths.h>
#include <platform/Platform.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <istream>
#include <ostream>

namespace library {

namespace {

bool isSeparator(char c)
{
    return c == platform::kSep || c == '/';
}

std::string joinLines(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text.append(text.empty() ? "" : "\n").append(item);
    return text;
}

std::vector<std::string> splitText(const std::string& text, char separator)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Runs `write` in one transaction; a failure is kept in lastError.
template <typename Write>
bool inTransaction(Catalogue::Impl& impl, Write&& write)
{
    impl.lastError.clear();
    try {
        db::Transaction transaction(impl.connection);
        write();
        transaction.commit();
        return true;
    } catch (const db::Error& error) {
        impl.lastError = error.what();
        return false;
    }
}

} // namespace

const char* stateKey(DemoState state)
{
    switch (state) {
    case DemoState::Playable: return "playable";
    case DemoState::OtherVersion: return "other-version";
    case DemoState::NoVersion: return "no-version";
    case DemoState::Unreadable: return "unreadable";
    case DemoState::Offline: return "offline";
    case DemoState::Absent: return "absent";
    }
    return "";
}

std::string DemoRow::mapNames() const
{
    logic::DemoScan scan;
    scan.maps = maps;
    return scan.mapNames();
}

std::string mapsText(const std::vector<std::size_t>& maps)
{
    std::string text;
    for (const std::size_t map : maps)
        text.append(text.empty() ? "" : ",").append(std::to_string(map));
    return text;
}

bool parseMaps(const std::string& text, std::vector<std::size_t>& maps)
{
    maps.clear();
    for (const std::string& item : splitText(text, ',')) {
        std::size_t map = 0;
        const char* end = item.data() + item.size();
        const auto [stop, error] = std::from_chars(item.data(), end, map);
        if (error != std::errc() || stop != end || item.empty() || map >= logic::kMapMarkers.size())
            return false;
        maps.push_back(map);
    }
    return true;
}

std::string tagsText(const std::vector<std::string>& tags)
{
    return joinLines(tags);
}

std::vector<std::string> cleanTags(const std::vector<std::string>& tags)
{
    std::vector<std::string> clean;
    for (const std::string& tag : tags) {
        std::string text = tag;
        std::replace(text.begin(), text.end(), '\n', ' ');
        text = trimmed(text);
        if (!text.empty() && std::find(clean.begin(), clean.end(), text) == clean.end())
            clean.push_back(text);
    }
    return clean;
}

std::string fileNameOf(const std::string& path)
{
    std::size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1]))
        --start;
    return path.substr(start);
}

std::string withoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && isSeparator(path.back()) && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

DemoRow Catalogue::Impl::rowAt(const db::Statement& statement) const
{
    DemoRow row;
    row.id = statement.integer(0);
    row.path = statement.text(1);
    row.name = statement.text(2);
    row.root = statement.text(3);
    row.size = static_cast<std::uint64_t>(statement.integer(4));
    row.modified = statement.integer(5);
    row.version = statement.text(6);
    row.mod = statement.text(7);
    // A cell that names no map (written by hand, or by another program) is
    // read as none: the open marks such rows for the sync to scan again.
    if (!parseMaps(statement.text(8), row.maps))
        row.maps.clear();
    row.fingerprint = statement.text(9);
    const auto presence = static_cast<Presence>(statement.integer(10));
    if (presence == Presence::Offline) {
        row.state = DemoState::Offline;
    } else if (presence == Presence::Absent) {
        row.state = DemoState::Absent;
    } else if (!statement.isNull(11)) {
        row.state = DemoState::Unreadable;
    } else if (row.version.empty()) {
        row.state = DemoState::NoVersion;
    } else {
        row.state = row.version == installedVersion ? DemoState::Playable : DemoState::OtherVersion;
    }
    row.reason = statement.text(11);
    row.favourite = statement.integer(12) != 0;
    row.tags = splitText(statement.text(13), '\n');
    row.note = statement.text(14);
    return row;
}

std::vector<DemoRow> Catalogue::Impl::selectRows(const std::string& where, std::int64_t parameter)
{
    std::vector<DemoRow> rows;
    lastError.clear();
    try {
        db::Statement statement(connection, std::string("SELECT ") + kRowColumns + " FROM demo " + where);
        if (where.find('?') != std::string::npos)
            statement.bind(1, parameter);
        while (statement.step())
            rows.push_back(rowAt(statement));
    } catch (const db::Error& error) {
        lastError = error.what();
    }
    return rows;
}

std::vector<DemoRow> Catalogue::Impl::rowsWithIds(const std::vector<std::int64_t>& ids)
{
    std::vector<DemoRow> rows;
    db::Statement statement(connection, std::string("SELECT ") + kRowColumns + " FROM demo WHERE id = ?");
    for (const std::int64_t id : ids) {
        statement.bind(1, id);
        if (statement.step())
            rows.push_back(rowAt(statement));
        statement.reset();
    }
    return rows;
}

std::vector<Root> Catalogue::Impl::roots()
{
    std::vector<Root> roots;
    db::Statement statement(connection, "SELECT path, isDefault FROM root ORDER BY rowid");
    while (statement.step()) {
        Root root;
        root.path = statement.text(0);
        root.isDefault = statement.integer(1) != 0;
        root.online = platform::directoryExists(root.path);
        roots.push_back(std::move(root));
    }
    return roots;
}

std::string Catalogue::Impl::rootOf(const std::string& path)
{
    std::string best;
    for (const Root& root : roots())
        if (path.size() > root.path.size() && path.compare(0, root.path.size(), root.path) == 0
            && (isSeparator(path[root.path.size()]) || isSeparator(root.path.back()))
            && root.path.size() > best.size())
            best = root.path;
    return best;
}

void Catalogue::Impl::followDefaultRoot(const std::string&)
{
}

Catalogue::Catalogue(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{
}

Catalogue::~Catalogue() = default;

std::vector<DemoRow> Catalogue::rows()
{
    return impl_->selectRows("ORDER BY path");
}

std::vector<DemoRow> Catalogue::query(const Filter& filter, Column column, bool ascending)
{
    std::vector<DemoRow> all = rows();
    std::vector<DemoRow> kept;
    for (DemoRow& row : all)
        if (filter.matches(row))
            kept.push_back(std::move(row));
    sortRows(kept, column, ascending);
    return kept;
}

std::vector<DemoRow> Catalogue::duplicatesOf(std::int64_t id)
{
    return impl_->selectRows(
        "WHERE fingerprint <> '' AND presence <> 2 AND id <> ?1 "
        "AND fingerprint = (SELECT fingerprint FROM demo WHERE id = ?1) ORDER BY path",
        id);
}

std::vector<Root> Catalogue::roots()
{
    impl_->lastError.clear();
    try {
        return impl_->roots();
    } catch (const db::Error& error) {
        impl_->lastError = error.what();
        return {};
    }
}

bool Catalogue::addRoot(const std::string& path)
{
    return inTransaction(*impl_, [&] {
        db::Statement(impl_->connection, "INSERT OR IGNORE INTO root(path) VALUES(?)")
            .bind(1, withoutTrailingSeparator(path))
            .run();
    });
}

bool Catalogue::removeRoot(const std::string& path)
{
    const std::string root = withoutTrailingSeparator(path);
    return inTransaction(*impl_, [&] {
        db::Statement(impl_->connection, "DELETE FROM demo WHERE root = ?").bind(1, root).run();
        db::Statement(impl_->connection, "DELETE FROM root WHERE path = ?").bind(1, root).run();
    });
}

bool Catalogue::setFavourite(const std::vector<std::int64_t>& ids, bool favourite)
{
    return inTransaction(*impl_, [&] {
        db::Statement update(impl_->connection, "UPDATE demo SET favourite = ? WHERE id = ?");
        for (const std::int64_t id : ids)
            update.bind(1, std::int64_t(favourite ? 1 : 0)).bind(2, id).run();
    });
}

bool Catalogue::setTags(const std::vector<std::int64_t>& ids, const std::vector<std::string>& tags)
{
    const std::string text = tagsText(cleanTags(tags));
    return inTransaction(*impl_, [&] {
        db::Statement update(impl_->connection, "UPDATE demo SET tags = ? WHERE id = ?");
        for (const std::int64_t id : ids)
            update.bind(1, text).bind(2, id).run();
    });
}

bool Catalogue::setNote(const std::vector<std::int64_t>& ids, const std::string& note)
{
    return inTransaction(*impl_, [&] {
        db::Statement update(impl_->connection, "UPDATE demo SET note = ? WHERE id = ?");
        for (const std::int64_t id : ids)
            update.bind(1, note).bind(2, id).run();
    });
}

bool Catalogue::fileRenamed(std::int64_t id, const std::string& newPath)
{
    std::string root;
    try {
        root = impl_->rootOf(newPath);
    } catch (const db::Error&) {
    }
    return inTransaction(*impl_, [&] {
        // A file the rename replaced is gone.
        db::Statement(impl_->connection, "DELETE FROM demo WHERE path = ? AND id <> ?")
            .bind(1, newPath)
            .bind(2, id)
            .run();
        db::Statement(impl_->connection,
                      "UPDATE demo SET path = ?1, name = ?2, root = CASE WHEN ?3 = '' THEN root ELSE ?3 END "
                      "WHERE id = ?4")
            .bind(1, newPath)
            .bind(2, fileNameOf(newPath))
            .bind(3, root)
            .bind(4, id)
            .run();
    });
}

bool Catalogue::fileDeleted(std::int64_t id)
{
    return inTransaction(*impl_, [&] {
        db::Statement(impl_->connection, "DELETE FROM demo WHERE id = ?").bind(1, id).run();
    });
}

void Catalogue::exportJson(std::ostream& out)
{
    for (const DemoRow& row : rows())
        out << demoRowJson(row) << '\n';
    out.flush();
}

ImportReport Catalogue::importJson(std::istream& in)
{
    ImportReport report;
    std::vector<DemoRow> imported;
    for (std::string line; std::getline(in, line);) {
        DemoRow row;
        if (parseRowJson(line, row))
            imported.push_back(std::move(row));
    }
    report.read = imported.size();
    inTransaction(*impl_, [&] {
        sqlite3* connection = impl_->connection;
        db::Statement byPath(connection,
                             "UPDATE demo SET favourite = ?1, tags = ?2, note = ?3 WHERE path = ?4");
        for (const DemoRow& row : imported) {
            byPath.bind(1, std::int64_t(row.favourite ? 1 : 0)).bind(2, tagsText(row.tags)).bind(3, row.note).bind(4, row.path).run();
            if (sqlite3_changes(connection) > 0)
                ++report.matched;
        }
    });
    return report;
}

std::string importSummary(const ImportReport& report)
{
    return std::to_string(report.read) + " objets lus, " + std::to_string(report.matched) + " associés";
}

bool Catalogue::addTag(const std::vector<std::int64_t>&, const std::string&)
{
    return false;
}

bool Catalogue::removeTag(const std::vector<std::int64_t>&, const std::string&)
{
    return false;
}

RowCount Catalogue::rootRemoval(const std::string&)
{
    return {};
}

RowCount Catalogue::absentRows()
{
    return {};
}

bool Catalogue::purgeAbsent()
{
    return false;
}

const std::string& Catalogue::lastError() const
{
    return impl_->lastError;
}

} // namespace library
