// Opening the catalogue (and setting a bad file aside), the rows, the roots
// and the player's data. The sync is in Sync.cpp.
#include "CatalogueImpl.h"

#include <GamePaths.h>
#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <ostream>

namespace library {

namespace {

namespace fs = std::filesystem;

using platform::fsPath;

bool isSeparator(char c)
{
    return c == platform::kSep || c == '/';
}

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS root(
    path TEXT PRIMARY KEY,
    isDefault INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS demo(
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    root TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    version TEXT NOT NULL DEFAULT '',
    mod TEXT NOT NULL DEFAULT '',
    maps TEXT NOT NULL DEFAULT '',
    fingerprint TEXT NOT NULL DEFAULT '',
    presence INTEGER NOT NULL DEFAULT 0,
    unreadable TEXT,
    favourite INTEGER NOT NULL DEFAULT 0,
    tags TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS demo_fingerprint ON demo(fingerprint);
CREATE INDEX IF NOT EXISTS demo_root ON demo(root);
)";

int userVersion(sqlite3* connection)
{
    db::Statement statement(connection, "PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

// Makes the tables of a catalogue that has none, with the default root.
void createSchema(sqlite3* connection, const std::string& defaultRoot)
{
    db::Transaction transaction(connection);
    if (userVersion(connection) == 0) {
        db::execute(connection, kSchema);
        if (!defaultRoot.empty())
            db::Statement(connection, "INSERT OR IGNORE INTO root(path, isDefault) VALUES(?, 1)")
                .bind(1, withoutTrailingSeparator(defaultRoot))
                .run();
        db::execute(connection, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    }
    transaction.commit();
}

enum class FileOutcome { Open, Damaged, Newer, Unwritable };

bool isDamage(int code)
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Opens the file as a catalogue, making it when it is missing.
FileOutcome openFile(const std::string& file, const std::string& defaultRoot, sqlite3*& connection)
{
    connection = nullptr;
    const int code = sqlite3_open_v2(file.c_str(), &connection,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (code != SQLITE_OK)
            db::fail(connection, code);
        sqlite3_busy_timeout(connection, 5000);
        if (userVersion(connection) > kSchemaVersion)
            return FileOutcome::Newer;
        {
            db::Statement check(connection, "PRAGMA quick_check");
            if (!check.step() || check.text(0) != "ok")
                return FileOutcome::Damaged;
        }
        db::Statement mode(connection, "PRAGMA journal_mode = WAL");
        if (!mode.step() || mode.text(0) != "wal")
            return FileOutcome::Unwritable;
        mode.reset();
        // A commit waits for the disk: the player's data survives a power cut.
        db::execute(connection, "PRAGMA synchronous = FULL");
        // Its write transaction tells a file that can be read but not written.
        createSchema(connection, defaultRoot);
        return FileOutcome::Open;
    } catch (const db::Error& error) {
        return isDamage(error.code()) ? FileOutcome::Damaged : FileOutcome::Unwritable;
    }
}

// "2026-12-17T18-30-00", now, UTC: a date that can be part of a file name.
std::string fileNameDate()
{
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss clock{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d-%02d-%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// Renames the file (and its write-ahead log) out of the way; "" when it
// cannot be.
std::string setAside(const std::string& file, const char* why)
{
    const std::string aside = file + "." + why + "-" + fileNameDate();
    std::error_code error;
    fs::rename(fsPath(file), fsPath(aside), error);
    if (error)
        return {};
    fs::rename(fsPath(file + "-wal"), fsPath(aside + "-wal"), error);
    fs::remove(fsPath(file + "-shm"), error);
    return aside;
}

// A file path as an SQLite URI, every byte that is not plainly safe escaped.
std::string fileUri(const std::string& file)
{
    std::string uri = "file:";
    std::string path = file;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path[0] != '/')
        uri += '/'; // "C:/..." becomes "file:/C:/..."
    static const char digits[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == ':') {
            uri += c;
        } else {
            uri += '%';
            uri += digits[byte >> 4];
            uri += digits[byte & 15];
        }
    }
    return uri + "?immutable=1";
}

// A catalogue in memory, holding a copy of what the file holds when it can
// still be read.
sqlite3* openInMemory(const std::string& file, const std::string& defaultRoot)
{
    sqlite3* memory = nullptr;
    sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (!file.empty()) {
        sqlite3* source = nullptr;
        if (sqlite3_open_v2(fileUri(file).c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
            == SQLITE_OK) {
            int version = 0;
            try {
                version = userVersion(source);
            } catch (const db::Error&) {
            }
            if (version == kSchemaVersion) {
                if (sqlite3_backup* copy = sqlite3_backup_init(memory, "main", source, "main")) {
                    sqlite3_backup_step(copy, -1);
                    sqlite3_backup_finish(copy);
                }
            }
        }
        sqlite3_close(source);
    }
    createSchema(memory, defaultRoot);
    return memory;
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
void inTransaction(Catalogue::Impl& impl, Write&& write)
{
    impl.lastError.clear();
    try {
        db::Transaction transaction(impl.connection);
        write();
        transaction.commit();
    } catch (const db::Error& error) {
        impl.lastError = error.what();
    }
}

} // namespace

std::string defaultCatalogueFile()
{
    const std::string folder = platform::localDataFolder();
    if (folder.empty())
        return {};
    return folder + platform::kSep + "TorvaneDemoLauncher" + platform::kSep + "bibliotheque.sqlite";
}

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
    for (const std::string& map : splitText(statement.text(8), ','))
        row.maps.push_back(static_cast<std::size_t>(std::stoul(map)));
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

Catalogue::Catalogue(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{
}

Catalogue::~Catalogue() = default;

std::unique_ptr<Catalogue> Catalogue::open(const OpenOptions& options, OpenReport& report)
{
    auto impl = std::make_unique<Impl>();
    impl->installedVersion = options.installedVersion;
    const std::string& file = options.file;
    const std::string folder = platform::extractFilePath(file);
    bool writable = !file.empty() && (folder.empty() || platform::directoryExists(folder)
                                      || platform::forceDirectories(folder));
    // A damaged or newer file is set aside once; what is made in its place
    // must then open.
    for (int attempt = 0; writable && attempt < 2; ++attempt) {
        sqlite3* connection = nullptr;
        const FileOutcome outcome = openFile(file, options.defaultRoot, connection);
        if (outcome == FileOutcome::Open) {
            impl->connection = connection;
            return std::unique_ptr<Catalogue>(new Catalogue(std::move(impl)));
        }
        sqlite3_close(connection);
        if (outcome == FileOutcome::Unwritable)
            break;
        const bool newer = outcome == FileOutcome::Newer;
        const std::string aside = setAside(file, newer ? "version-plus-recente" : "endommage");
        if (aside.empty())
            break;
        report.logLines.push_back(
            "Bibliothèque : le fichier " + file
            + (newer ? " vient d'une version plus récente du logiciel" : " est endommagé")
            + " ; il est mis de côté sous le nom " + aside + " et la bibliothèque est reconstruite");
    }
    if (!file.empty()) {
        report.inMemory = true;
        report.message = "Le dossier de la bibliothèque " + (folder.empty() ? file : folder)
            + " ne peut pas être écrit : la bibliothèque est gardée en mémoire pour cette session "
              "et ce qui y change sera perdu à la fermeture du logiciel.";
    }
    impl->connection = openInMemory(file, options.defaultRoot);
    return std::unique_ptr<Catalogue>(new Catalogue(std::move(impl)));
}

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

void Catalogue::addRoot(const std::string& path)
{
    inTransaction(*impl_, [&] {
        db::Statement(impl_->connection, "INSERT OR IGNORE INTO root(path) VALUES(?)")
            .bind(1, withoutTrailingSeparator(path))
            .run();
    });
}

void Catalogue::removeRoot(const std::string& path)
{
    const std::string root = withoutTrailingSeparator(path);
    inTransaction(*impl_, [&] {
        db::Statement(impl_->connection, "DELETE FROM demo WHERE root = ?").bind(1, root).run();
        db::Statement(impl_->connection, "DELETE FROM root WHERE path = ?").bind(1, root).run();
    });
}

void Catalogue::setFavourite(const std::vector<std::int64_t>& ids, bool favourite)
{
    inTransaction(*impl_, [&] {
        db::Statement update(impl_->connection, "UPDATE demo SET favourite = ? WHERE id = ?");
        for (const std::int64_t id : ids)
            update.bind(1, std::int64_t(favourite ? 1 : 0)).bind(2, id).run();
    });
}

void Catalogue::setTags(const std::vector<std::int64_t>& ids, const std::vector<std::string>& tags)
{
    const std::string text = tagsText(cleanTags(tags));
    inTransaction(*impl_, [&] {
        db::Statement update(impl_->connection, "UPDATE demo SET tags = ? WHERE id = ?");
        for (const std::int64_t id : ids)
            update.bind(1, text).bind(2, id).run();
    });
}

void Catalogue::setNote(const std::vector<std::int64_t>& ids, const std::string& note)
{
    inTransaction(*impl_, [&] {
        db::Statement update(impl_->connection, "UPDATE demo SET note = ? WHERE id = ?");
        for (const std::int64_t id : ids)
            update.bind(1, note).bind(2, id).run();
    });
}

void Catalogue::fileRenamed(std::int64_t id, const std::string& newPath)
{
    std::string root;
    try {
        root = impl_->rootOf(newPath);
    } catch (const db::Error&) {
    }
    inTransaction(*impl_, [&] {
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

void Catalogue::fileDeleted(std::int64_t id)
{
    inTransaction(*impl_, [&] {
        db::Statement(impl_->connection, "DELETE FROM demo WHERE id = ?").bind(1, id).run();
    });
}

void Catalogue::exportJson(std::ostream& out)
{
    for (const DemoRow& row : rows())
        out << demoRowJson(row) << '\n';
    out.flush();
}

std::size_t Catalogue::importJson(std::istream& in)
{
    std::vector<DemoRow> imported;
    for (std::string line; std::getline(in, line);) {
        DemoRow row;
        if (parseRowJson(line, row))
            imported.push_back(std::move(row));
    }
    std::size_t taken = 0;
    inTransaction(*impl_, [&] {
        taken = 0;
        sqlite3* connection = impl_->connection;
        db::Statement byPath(connection,
                             "UPDATE demo SET favourite = ?1, tags = ?2, note = ?3 WHERE path = ?4");
        db::Statement byFingerprint(
            connection, "UPDATE demo SET favourite = ?1, tags = ?2, note = ?3 WHERE fingerprint = ?4 AND ?4 <> ''");
        db::Statement insert(connection,
                             "INSERT INTO demo(path, name, root, size, modified, version, mod, maps, "
                             "fingerprint, presence, favourite, tags, note) "
                             "VALUES(?1, ?2, '', ?3, ?4, ?5, ?6, ?7, ?8, 2, ?9, ?10, ?11)");
        for (const DemoRow& row : imported) {
            const std::int64_t favourite = row.favourite ? 1 : 0;
            const std::string tags = tagsText(row.tags);
            byPath.bind(1, favourite).bind(2, tags).bind(3, row.note).bind(4, row.path).run();
            if (sqlite3_changes(connection) == 0) {
                byFingerprint.bind(1, favourite).bind(2, tags).bind(3, row.note).bind(4, row.fingerprint).run();
                if (sqlite3_changes(connection) == 0)
                    insert.bind(1, row.path)
                        .bind(2, row.name)
                        .bind(3, static_cast<std::int64_t>(row.size))
                        .bind(4, row.modified)
                        .bind(5, row.version)
                        .bind(6, row.mod)
                        .bind(7, mapsText(row.maps))
                        .bind(8, row.fingerprint)
                        .bind(9, favourite)
                        .bind(10, tags)
                        .bind(11, row.note)
                        .run();
            }
            ++taken;
        }
    });
    return impl_->lastError.empty() ? taken : 0;
}

const std::string& Catalogue::lastError() const
{
    return impl_->lastError;
}

} // namespace library
