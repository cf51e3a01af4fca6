// Opening the catalogue file: its schema, and what becomes of a file that
// cannot be used as it is (damaged, newer, not writable).
#include "CatalogueImpl.h"

#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace library {

namespace {

namespace fs = std::filesystem;

using platform::fsPath;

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

// Player data that belongs to no row for now (an import that matched no
// demo, a row a rename had to take the place of, data salvaged from a
// damaged file): joined to the demo with its fingerprint by a later sync.
const char* const kKeptDataSchema = R"(
CREATE TABLE IF NOT EXISTS kept_data(
    id INTEGER PRIMARY KEY,
    fingerprint TEXT NOT NULL,
    path TEXT NOT NULL,
    favourite INTEGER NOT NULL DEFAULT 0,
    tags TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS kept_data_fingerprint ON kept_data(fingerprint);
)";

// Version 1 had no kept data: an import that matched no demo made an absent
// row without a root, which no sync could ever give one.
const char* const kFromVersion1 = R"(
INSERT INTO kept_data(fingerprint, path, favourite, tags, note)
    SELECT fingerprint, path, favourite, tags, note FROM demo
    WHERE root = '' AND presence = 2 AND fingerprint <> ''
      AND (favourite <> 0 OR tags <> '' OR note <> '');
DELETE FROM demo WHERE root = '' AND presence = 2;
)";

int userVersion(sqlite3* connection)
{
    db::Statement statement(connection, "PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

// Makes the tables of a catalogue that has none, with the default root, or
// brings an older catalogue's tables to this version.
void createSchema(sqlite3* connection, const std::string& defaultRoot)
{
    db::Transaction transaction(connection);
    const int version = userVersion(connection);
    if (version == 0) {
        db::execute(connection, kSchema);
        if (!defaultRoot.empty())
            db::Statement(connection, "INSERT OR IGNORE INTO root(path, isDefault) VALUES(?, 1)")
                .bind(1, withoutTrailingSeparator(defaultRoot))
                .run();
    }
    if (version < 2) {
        db::execute(connection, kKeptDataSchema);
        if (version == 1)
            db::execute(connection, kFromVersion1);
    }
    if (version != kSchemaVersion)
        db::execute(connection, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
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

} // namespace

std::string defaultCatalogueFile()
{
    const std::string folder = platform::localDataFolder();
    if (folder.empty())
        return {};
    return folder + platform::kSep + "TorvaneDemoLauncher" + platform::kSep + "bibliotheque.sqlite";
}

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
            impl->followDefaultRoot(options.defaultRoot);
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

} // namespace library
