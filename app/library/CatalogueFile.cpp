// Opening the catalogue file: its schema, the wait for another program that
// holds it, and what becomes of a file that cannot be used as it is. A file
// that is no catalogue, or no regular file, is left as it is; a damaged or
// newer one is set aside, by one process at a time, and rebuilt, the player's
// data that a damaged one still gives taken along; one that cannot be
// written gives a catalogue in memory.
#include "CatalogueImpl.h"

#include <LaunchRecord.h>
#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

namespace library {

namespace {

namespace fs = std::filesystem;

using platform::fsPath;

// The tables as version 1 made them; each later version adds to them below.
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

// Demos inside archives (version 3): an entry's row names its archive, the
// entry's path inside it and its place among the archive's entries; each
// archive read is kept with the size and time it had then, so that an
// unchanged one is not read again, the number of its rows present then, and
// what could not be read in it (one line each).
const char* const kArchiveSchema = R"(
ALTER TABLE demo ADD COLUMN archive TEXT NOT NULL DEFAULT '';
ALTER TABLE demo ADD COLUMN entry TEXT NOT NULL DEFAULT '';
ALTER TABLE demo ADD COLUMN entryIndex INTEGER NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS archive(
    path TEXT PRIMARY KEY,
    root TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    entries INTEGER NOT NULL DEFAULT 0,
    problems TEXT NOT NULL DEFAULT '');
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
// brings an older catalogue's tables to this version. A catalogue of this
// version is only read: its open never waits for another program's write.
void createSchema(sqlite3* connection, const std::string& defaultRoot)
{
    if (userVersion(connection) == kSchemaVersion)
        return;
    db::Transaction transaction(connection);
    // Again inside the transaction: another process may have done it meanwhile.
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
    if (version < 3)
        db::execute(connection, kArchiveSchema);
    if (version != kSchemaVersion)
        db::execute(connection, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    transaction.commit();
}

// Whether the database is a catalogue, or an empty database that may become
// one: another program's database has tables of its own, or a user_version
// of its own.
bool isCatalogueOrEmpty(sqlite3* connection)
{
    db::Statement statement(connection,
                            "SELECT count(*), count(CASE WHEN type = 'table' AND name IN ('demo', 'root') "
                            "THEN 1 END) FROM sqlite_master");
    statement.step();
    if (statement.integer(1) == 2)
        return true;
    return statement.integer(0) == 0 && userVersion(connection) == 0;
}

// Rows whose maps cell names no known map (written by another program or by
// hand): their maps are dropped and their time made one that no file has, so
// that the next sync scans their file again. Writes only when there are some.
void markUnreadableRows(sqlite3* connection)
{
    std::vector<std::int64_t> unreadable;
    {
        db::Statement statement(connection, "SELECT id, maps FROM demo WHERE maps <> ''");
        std::vector<std::size_t> maps;
        while (statement.step())
            if (!parseMaps(statement.text(1), maps))
                unreadable.push_back(statement.integer(0));
    }
    if (unreadable.empty())
        return;
    db::Transaction transaction(connection);
    db::Statement update(connection, "UPDATE demo SET maps = '', modified = -1 WHERE id = ?");
    for (const std::int64_t id : unreadable)
        update.bind(1, id).run();
    transaction.commit();
}

// The open's wait for another program that holds the file (SQLite's busy
// handler) or sets it aside (its claim): quiet for a few seconds, then told
// to `waiting` about once a second; it stops when that returns false, or at
// a long limit.
class OpenWait {
public:
    explicit OpenWait(const std::function<bool(int)>& waiting)
        : waiting_(waiting)
    {
    }

    // Waits a moment; false when the wait must stop.
    bool waitAgain()
    {
        using namespace std::chrono;
        if (stopped_)
            return false;
        const auto start = steady_clock::now();
        platform::sleepMilliseconds(kStepMilliseconds);
        waited_ += steady_clock::now() - start;
        const long long elapsed = duration_cast<milliseconds>(waited_).count();
        if (elapsed >= kLimitMilliseconds) {
            stopped_ = true;
        } else if (elapsed >= kQuietMilliseconds && waiting_) {
            const int seconds = static_cast<int>(elapsed / 1000);
            if (seconds > told_) {
                told_ = seconds;
                stopped_ = !waiting_(seconds);
            }
        }
        return !stopped_;
    }

    // As SQLite's busy handler: non-zero to try again.
    static int onBusy(void* wait, int)
    {
        return static_cast<OpenWait*>(wait)->waitAgain() ? 1 : 0;
    }

private:
    static constexpr unsigned kStepMilliseconds = 50;
    static constexpr long long kQuietMilliseconds = 3000;
    static constexpr long long kLimitMilliseconds = 120000;

    const std::function<bool(int)>& waiting_;
    std::chrono::steady_clock::duration waited_{};
    int told_ = 0;
    bool stopped_ = false;
};

// A file path as an SQLite URI, every byte that is not plainly safe escaped,
// with the query `query` ("" none).
std::string fileUri(const std::string& file, const std::string& query)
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
    return query.empty() ? uri : uri + "?" + query;
}

// What the catalogue's path names, seen before SQLite opens it: SQLite would
// wait forever for a FIFO, and writes its tables into any database.
enum class PathContent {
    Nothing,       // nothing yet: SQLite makes the file
    MaybeSQLite,   // a regular file, empty or beginning as SQLite's do (or unreadable: SQLite says why)
    NoRegularFile, // a folder, FIFO, device or socket, or a link to one or to nothing
    NoSQLite,      // a regular file of something else
};

PathContent contentAt(const std::string& file)
{
    const fs::path path = fsPath(file);
    std::error_code error;
    switch (fs::status(path, error).type()) {
    case fs::file_type::not_found:
        return fs::is_symlink(fs::symlink_status(path, error)) ? PathContent::NoRegularFile : PathContent::Nothing;
    case fs::file_type::regular:
    case fs::file_type::none: // it cannot be looked at: SQLite's open says why
        break;
    default:
        return PathContent::NoRegularFile;
    }
    static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char start[sizeof kHeader] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(start, sizeof start);
    // A file cut short inside the header is a damaged database.
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    return std::equal(start, start + got, kHeader) ? PathContent::MaybeSQLite : PathContent::NoSQLite;
}

// A catalogue closed cleanly is not checked whole again at its next open
// (PRAGMA quick_check reads every page of it): beside it lies the stamp the
// file had once closed, and when it was last checked whole. A write since
// (another program's, or a crash's, which leaves a log) changes the stamp or
// leaves the log, and no file goes more than a week unchecked.
constexpr std::int64_t kLongestUnchecked = 7 * 24 * 3600;

std::string cleanCloseFile(const std::string& file)
{
    return file + ".verification";
}

std::int64_t nowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The catalogue files this process has open: when each was last checked
// whole, which its other connections trust, and its clean close notes down.
struct OpenFile {
    std::int64_t checkedAt = 0;
    int connections = 0;
};
std::mutex openFilesMutex;
std::map<platform::FileIdentity, OpenFile> openFiles;

// When the file was last checked whole, if that can be trusted now; none
// when it must be checked.
std::optional<std::int64_t> trustedCheck(const std::string& file)
{
    const std::int64_t now = nowSeconds();
    if (const auto identity = platform::fileIdentity(file)) {
        const std::lock_guard lock(openFilesMutex);
        const auto known = openFiles.find(*identity);
        if (known != openFiles.end() && now - known->second.checkedAt < kLongestUnchecked)
            return known->second.checkedAt;
    }
    // A log with something in it: a connection is open elsewhere, or one was
    // never closed.
    std::error_code error;
    if (platform::entryExists(file + "-wal") && (fs::file_size(fsPath(file + "-wal"), error) != 0 || error))
        return std::nullopt;
    std::ifstream in(fsPath(cleanCloseFile(file)));
    platform::FileStamp closed;
    std::int64_t checked = 0;
    if (!(in >> closed.size >> closed.modifiedNanoseconds >> checked))
        return std::nullopt;
    const std::optional<platform::FileStamp> stamp = platform::fileStamp(file);
    if (!stamp || *stamp != closed || checked > now || now - checked >= kLongestUnchecked)
        return std::nullopt;
    return checked;
}

enum class FileOutcome {
    Open,          // the catalogue, ready for use
    Damaged,       // SQLite cannot read it whole
    Newer,         // of a later schema
    Foreign,       // no catalogue: another program's database, or no database at all
    NoRegularFile, // see PathContent
    ReadOnly,      // the file is read-only
    Busy,          // another program held it until the wait stopped
    Replaced,      // another process put a new file in its place while it was being opened
    Unwritable,    // the file or its folder cannot be written
};

bool waitWhileAnotherProcessRebuilds(const std::string& file, OpenWait& wait);

// Opens the file as a catalogue, making it when nothing is there, and tells
// when it was last checked whole. Nothing is written into a file before it
// is known to be a catalogue that can be written.
FileOutcome openFile(const std::string& file, const std::string& defaultRoot, OpenWait& wait, sqlite3*& connection,
                     std::int64_t& checkedAt)
{
    connection = nullptr;
    PathContent content = contentAt(file);
    // Nothing there may be the moment between a damaged file set aside and
    // the new one put in its place: that is waited for, not made anew.
    if (content == PathContent::Nothing) {
        if (!waitWhileAnotherProcessRebuilds(file, wait))
            return FileOutcome::Busy;
        content = contentAt(file);
    }
    switch (content) {
    case PathContent::NoRegularFile: return FileOutcome::NoRegularFile;
    case PathContent::NoSQLite: return FileOutcome::Foreign;
    case PathContent::Nothing:
    case PathContent::MaybeSQLite: break;
    }
    const std::optional<platform::FileIdentity> identity = platform::fileIdentity(file);
    // A read-only file is only looked at, as it is: nothing is made beside it.
    const bool readOnly = platform::isReadOnly(file);
    // A file that was there is never made again: when it is gone by the time
    // SQLite opens it, another process has just set it aside.
    const int create = content == PathContent::Nothing ? SQLITE_OPEN_CREATE : 0;
    const int code = readOnly ? sqlite3_open_v2(fileUri(file, "immutable=1").c_str(), &connection,
                                                SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
                              : sqlite3_open_v2(file.c_str(), &connection,
                                                SQLITE_OPEN_READWRITE | create | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (code != SQLITE_OK)
            db::fail(connection, code);
        sqlite3_busy_handler(connection, &OpenWait::onBusy, &wait);
        // Closing a connection in WAL mode writes the log into the file: not
        // before the file is known to be a catalogue that this connection
        // reads whole, and the one the path names (another program's
        // database; a damaged file that another process set aside while this
        // one read it, with the log of the file made in its place).
        sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (!isCatalogueOrEmpty(connection))
            return FileOutcome::Foreign;
        if (userVersion(connection) > kSchemaVersion)
            return FileOutcome::Newer;
        const std::optional<std::int64_t> checked = trustedCheck(file);
        if (!checked) {
            db::Statement check(connection, "PRAGMA quick_check");
            if (!check.step() || check.text(0) != "ok")
                return FileOutcome::Damaged;
        }
        // Another process set the file aside while this one opened it: what
        // SQLite read is not what the path names now.
        if (identity && platform::fileIdentity(file) != identity)
            return FileOutcome::Replaced;
        sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        if (readOnly || sqlite3_db_readonly(connection, "main") == 1)
            return FileOutcome::ReadOnly;
        db::Statement mode(connection, "PRAGMA journal_mode = WAL");
        if (!mode.step() || mode.text(0) != "wal")
            return FileOutcome::Unwritable;
        mode.reset();
        // A commit waits for the disk: the player's data survives a power cut.
        // The log, which a sync lets grow, is cut back once copied.
        db::execute(connection, "PRAGMA synchronous = FULL; PRAGMA journal_size_limit = 4194304");
        createSchema(connection, defaultRoot);
        markUnreadableRows(connection);
        checkedAt = checked.value_or(nowSeconds());
        return FileOutcome::Open;
    } catch (const db::Error& error) {
        // Whatever SQLite says of a file that was set aside under it, the
        // path now names another one, or nothing for a moment.
        if ((identity && platform::fileIdentity(file) != identity) || (!create && !platform::entryExists(file)))
            return FileOutcome::Replaced;
        switch (error.code()) {
        case SQLITE_BUSY: return FileOutcome::Busy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return FileOutcome::Damaged;
        default: return FileOutcome::Unwritable;
        }
    }
}

// "2026-12-17T18-30-00", now, UTC: a date that can be part of a file name.
std::string fileNameDate()
{
    using namespace std::chrono;
    std::string text = utcText(floor<seconds>(system_clock::now()).time_since_epoch().count());
    text.pop_back(); // the Z
    std::replace(text.begin(), text.end(), ':', '-');
    return text;
}

// Whether a write-ahead log is there with something in it; an empty one,
// which holds nothing, is removed.
bool holdsALog(const std::string& log)
{
    if (!platform::entryExists(log))
        return false;
    std::error_code error;
    return fs::file_size(fsPath(log), error) != 0 || error || !platform::deleteFile(log);
}

// Renames the file and its write-ahead log out of the way, under a name that
// no other entry has ("-2", "-3"... after the date when it is taken); "" when
// it cannot be. Nothing is ever replaced. Its shared-memory index is removed
// and the log goes first: left beside a new file of that name, SQLite would
// take them for the new file's.
std::string setAside(const std::string& file, const char* why)
{
    const std::string base = file + "." + why + "-" + fileNameDate();
    const std::string log = file + "-wal";
    platform::deleteFile(file + "-shm");
    for (int n = 1; n < 100; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        const bool hasLog = holdsALog(log);
        if (hasLog) {
            const platform::RenameResult moved = platform::moveEntry(log, aside + "-wal");
            if (moved == platform::RenameResult::Exists)
                continue;
            if (moved == platform::RenameResult::Failed)
                return {};
        }
        const platform::RenameResult moved = platform::moveEntry(file, aside);
        if (moved == platform::RenameResult::Renamed)
            return aside;
        if (hasLog)
            platform::moveEntry(aside + "-wal", log);
        if (moved == platform::RenameResult::Failed)
            return {};
    }
    return {};
}

// The player's data that SQLite can still read in a damaged catalogue, as
// kept data of the new one, for a later sync to join to its demo by
// fingerprint. Gives the number of demos whose data was taken; throws
// db::Error when it cannot be written into the new one.
std::size_t salvagePlayerData(const std::string& damaged, sqlite3* catalogue)
{
    struct Kept {
        std::string fingerprint;
        std::string path;
        bool favourite = false;
        std::string tags;
        std::string note;
    };
    std::vector<Kept> found;
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(fileUri(damaged, "immutable=1").c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr)
        == SQLITE_OK) {
        for (const char* table : {"demo", "kept_data"}) {
            // Row after row until the damage: what comes before it is kept.
            try {
                db::Statement statement(source, std::string("SELECT fingerprint, path, favourite, tags, note FROM ")
                                                    + table
                                                    + " WHERE fingerprint <> '' AND NOT (" + kNoPlayerData + ")");
                while (statement.step())
                    found.push_back({statement.text(0), statement.text(1), statement.integer(2) != 0,
                                     statement.text(3), statement.text(4)});
            } catch (const db::Error&) {
            }
        }
    }
    sqlite3_close(source);
    if (found.empty())
        return 0;
    db::Transaction transaction(catalogue);
    db::Statement insert(catalogue,
                         "INSERT INTO kept_data(fingerprint, path, favourite, tags, note) VALUES(?, ?, ?, ?, ?)");
    for (const Kept& kept : found)
        insert.bind(1, kept.fingerprint)
            .bind(2, kept.path)
            .bind(3, std::int64_t{kept.favourite})
            .bind(4, kept.tags)
            .bind(5, kept.note)
            .run();
    transaction.commit();
    return found.size();
}

// One process at a time sets a damaged or newer catalogue aside and makes the
// new one; the others wait for it, then open what it made. The claim is a
// file beside the catalogue that names its process, written as the launch
// record's claims are. A claim whose process has ended is taken over through
// a claim of its own that names that process, so that of several processes
// that find it, exactly one goes on.
class SetAsideClaim {
public:
    explicit SetAsideClaim(const std::string& file)
        : first_(file + ".mise-de-cote")
    {
    }
    ~SetAsideClaim() { release(); }
    SetAsideClaim(const SetAsideClaim&) = delete;
    SetAsideClaim& operator=(const SetAsideClaim&) = delete;

    // Waits while another process that runs holds the claim; false when the
    // wait stopped.
    bool waitWhileHeld(OpenWait& wait) const
    {
        const platform::ProcessIdentity self = platform::currentProcess();
        for (;;) {
            const std::optional<platform::ProcessIdentity> claimant = logic::LaunchRecordFile::claimantOf(first_);
            if (!claimant || claimant->startTime == 0 || *claimant == self || !platform::processIsRunning(*claimant))
                return true;
            if (!wait.waitAgain())
                return false;
        }
    }

    // Takes the claim, waiting while another process that runs holds it;
    // false when the wait stopped. Where no claim can be written at all, the
    // caller goes on without one.
    bool take(OpenWait& wait)
    {
        const platform::ProcessIdentity self = platform::currentProcess();
        std::string claim = first_;
        std::vector<std::string> walked;
        for (int failures = 0;;) {
            switch (logic::LaunchRecordFile::publishClaim(claim, self)) {
            case platform::PublishResult::Published:
                walked.push_back(claim);
                held_ = std::move(walked);
                return true;
            case platform::PublishResult::Exists: {
                const std::optional<platform::ProcessIdentity> claimant = logic::LaunchRecordFile::claimantOf(claim);
                if (!claimant) // being removed at that instant
                    break;
                // This process's own claim is one it could not remove: the
                // threads of one process take their turns before claiming.
                if (claimant->startTime != 0 && *claimant != self && platform::processIsRunning(*claimant)) {
                    while (platform::entryExists(claim) && platform::processIsRunning(*claimant))
                        if (!wait.waitAgain())
                            return false;
                    // Done: from the first claim again, on what it made.
                    claim = first_;
                    walked.clear();
                    continue;
                }
                walked.push_back(claim);
                claim += "-" + std::to_string(claimant->id) + "-" + std::to_string(claimant->startTime);
                continue;
            }
            case platform::PublishResult::Failed:
                // Windows refuses a name being removed for a moment.
                if (++failures == kAttempts)
                    return true;
                break;
            }
            if (!wait.waitAgain())
                return false;
        }
    }

private:
    static constexpr int kAttempts = 20;

    // Windows refuses to delete a claim that another process reads at that
    // instant: each is tried again for a moment.
    void release()
    {
        for (const std::string& claim : held_)
            for (int attempt = 1; !platform::deleteFile(claim) && platform::entryExists(claim) && attempt < kAttempts;
                 ++attempt)
                platform::sleepMilliseconds(50);
        held_.clear();
    }

    std::string first_;
    std::vector<std::string> held_;
};

// The threads of this process take their turns before claiming: a claim
// names the process.
std::mutex setAsideTurn;

bool waitWhileAnotherProcessRebuilds(const std::string& file, OpenWait& wait)
{
    return SetAsideClaim(file).waitWhileHeld(wait);
}

// The files SQLite keeps for a database: the file itself, its write-ahead
// log, its shared-memory index and its rollback journal.
void removeDatabaseFiles(const std::string& file)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        platform::deleteFile(file + suffix);
}

// Makes a whole new catalogue at `made`, in WAL mode, with the player's data
// that a damaged file `salvageFrom` still gives ("" none), and closes it, its
// log written into it. The number of demos whose data was taken; none when
// it could not be made (then nothing of it is left).
std::optional<std::size_t> makeNewCatalogue(const std::string& made, const std::string& defaultRoot,
                                            const std::string& salvageFrom)
{
    // What a process that died while making it left.
    removeDatabaseFiles(made);
    sqlite3* connection = nullptr;
    std::optional<std::size_t> salvaged;
    if (sqlite3_open_v2(made.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        == SQLITE_OK) {
        try {
            db::Statement mode(connection, "PRAGMA journal_mode = WAL");
            if (mode.step() && mode.text(0) == "wal") {
                mode.reset();
                db::execute(connection, "PRAGMA synchronous = FULL");
                createSchema(connection, defaultRoot);
                salvaged = salvageFrom.empty() ? 0 : salvagePlayerData(salvageFrom, connection);
            }
        } catch (const db::Error&) {
            salvaged.reset();
        }
    }
    // The only connection: its close writes the log into the file and
    // removes the log.
    if (sqlite3_close(connection) != SQLITE_OK || platform::entryExists(made + "-wal"))
        salvaged.reset();
    if (!salvaged)
        removeDatabaseFiles(made);
    return salvaged;
}

// Under the claim the file is looked at again (another process may have set
// it aside and made the new one meanwhile): when it still cannot be used, a
// new catalogue is made whole beside it, with the player's data a damaged
// file still gives, the file is set aside, and the new one takes its place.
// So the path never names a half-made catalogue, and no rollback journal
// ever lies beside it: a process still reading the old file, which SQLite
// finds its journal and log for by the path, would take such a journal for
// its own and play it back into the file set aside. Windows refuses to
// rename a file that another process has open for a moment: the set-aside is
// tried again a few times.
FileOutcome setAsideAndRebuild(const std::string& file, const std::string& defaultRoot, OpenWait& wait,
                               OpenReport& report, sqlite3*& connection, std::int64_t& checkedAt)
{
    const std::lock_guard turn(setAsideTurn);
    SetAsideClaim claim(file);
    if (!claim.take(wait))
        return FileOutcome::Busy;
    const FileOutcome found = openFile(file, defaultRoot, wait, connection, checkedAt);
    if (found != FileOutcome::Damaged && found != FileOutcome::Newer)
        return found;
    sqlite3_close(connection);
    connection = nullptr;
    const bool newer = found == FileOutcome::Newer;
    const std::string made = file + ".reconstruction";
    const std::optional<std::size_t> salvaged = makeNewCatalogue(made, defaultRoot, newer ? std::string() : file);
    if (!salvaged)
        return found;
    std::string aside;
    for (int attempt = 0; aside.empty() && attempt < 10; ++attempt) {
        if (attempt > 0)
            platform::sleepMilliseconds(100);
        aside = setAside(file, newer ? "version-plus-recente" : "endommage");
    }
    if (aside.empty()) {
        removeDatabaseFiles(made);
        return found;
    }
    report.logLines.push_back("Bibliothèque : le fichier " + file
                              + (newer ? " vient d'une version plus récente du logiciel" : " est endommagé")
                              + " ; il est mis de côté sous le nom " + aside + " et la bibliothèque est reconstruite");
    // Nothing else makes a file at the path while the claim is held.
    if (platform::moveEntry(made, file) != platform::RenameResult::Renamed) {
        removeDatabaseFiles(made);
        return FileOutcome::Replaced;
    }
    if (*salvaged > 0)
        report.logLines.push_back("Bibliothèque : les favoris, étiquettes et notes de " + std::to_string(*salvaged)
                                  + (*salvaged == 1 ? " démo sont repris" : " démos sont repris")
                                  + " du fichier mis de côté ; chacun retrouvera sa démo à la prochaine "
                                    "actualisation");
    return openFile(file, defaultRoot, wait, connection, checkedAt);
}

// Opens the catalogue file, setting aside a damaged or newer one. On any
// outcome but Open, `connection` is null.
FileOutcome openCatalogueFile(const std::string& file, const std::string& defaultRoot, OpenWait& wait,
                              OpenReport& report, sqlite3*& connection, std::int64_t& checkedAt)
{
    FileOutcome outcome = FileOutcome::Replaced;
    for (int attempt = 0; outcome == FileOutcome::Replaced && attempt < 10; ++attempt) {
        outcome = openFile(file, defaultRoot, wait, connection, checkedAt);
        if (outcome == FileOutcome::Damaged || outcome == FileOutcome::Newer) {
            sqlite3_close(connection);
            outcome = setAsideAndRebuild(file, defaultRoot, wait, report, connection, checkedAt);
        }
        if (outcome != FileOutcome::Open) {
            sqlite3_close(connection);
            connection = nullptr;
        }
    }
    return outcome;
}

// Copies a catalogue file SQLite can read into `memory`. Without a
// write-ahead log beside it, its main file holds it all: it is read as it is,
// leaving nothing beside it. With one, it is read as it is now, or, where
// that cannot be (another program holds it whole), as its main file holds it.
bool copyCatalogue(const std::string& file, sqlite3* memory)
{
    const bool hasLog = platform::entryExists(file + "-wal");
    for (const char* query : {hasLog ? "" : "immutable=1", "immutable=1"}) {
        sqlite3* source = nullptr;
        bool copied = false;
        if (sqlite3_open_v2(fileUri(file, query).c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
            == SQLITE_OK) {
            sqlite3_busy_timeout(source, 1000);
            int version = 0;
            try {
                version = userVersion(source);
            } catch (const db::Error&) {
            }
            if (version >= 1 && version <= kSchemaVersion) {
                if (sqlite3_backup* copy = sqlite3_backup_init(memory, "main", source, "main")) {
                    copied = sqlite3_backup_step(copy, -1) == SQLITE_DONE;
                    sqlite3_backup_finish(copy);
                }
            }
        }
        sqlite3_close(source);
        if (copied)
            return true;
    }
    return false;
}

// A catalogue in memory, holding a copy of `copyFrom`'s rows when it names a
// catalogue that can still be read.
sqlite3* openInMemory(const std::string& copyFrom, const std::string& defaultRoot)
{
    sqlite3* memory = nullptr;
    sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (!copyFrom.empty() && copyCatalogue(copyFrom, memory)) {
        try {
            createSchema(memory, defaultRoot);
            markUnreadableRows(memory);
            return memory;
        } catch (const db::Error&) {
            // A copy that cannot be brought to this version: an empty catalogue.
            sqlite3_close(memory);
            sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        }
    }
    createSchema(memory, defaultRoot);
    return memory;
}

// Whether the catalogue in memory takes a copy of the file's rows: not from
// a file that is no catalogue, no regular file, or damaged.
bool copiesTheRows(FileOutcome outcome)
{
    return outcome == FileOutcome::ReadOnly || outcome == FileOutcome::Busy || outcome == FileOutcome::Replaced
        || outcome == FileOutcome::Unwritable;
}

// Why the catalogue is kept in memory, for the player.
std::string inMemoryMessage(FileOutcome outcome, const std::string& file, const std::string& folder)
{
    std::string why;
    switch (outcome) {
    case FileOutcome::Foreign:
        why = "Le fichier " + file + " n'est pas une bibliothèque de démos : il est laissé tel quel,";
        break;
    case FileOutcome::NoRegularFile:
        why = file + " n'est pas un fichier ordinaire (c'est un dossier, un tube ou un périphérique) : "
                     "il est laissé tel quel,";
        break;
    case FileOutcome::ReadOnly:
        why = "Le fichier de la bibliothèque " + file + " est en lecture seule :";
        break;
    case FileOutcome::Busy:
    case FileOutcome::Replaced:
        why = "Le fichier de la bibliothèque " + file + " est occupé par un autre programme :";
        break;
    case FileOutcome::Damaged:
        why = "Le fichier de la bibliothèque " + file + " est endommagé et n'a pas pu être mis de côté :";
        break;
    case FileOutcome::Newer:
        why = "Le fichier de la bibliothèque " + file
            + " vient d'une version plus récente du logiciel et n'a pas pu être mis de côté :";
        break;
    case FileOutcome::Open:
    case FileOutcome::Unwritable:
        why = "Le dossier de la bibliothèque " + folder + " ne peut pas être écrit :";
        break;
    }
    return why + " la bibliothèque est gardée en mémoire pour cette session et ce qui y change sera perdu à la "
                 "fermeture du logiciel.";
}

} // namespace

void Catalogue::Impl::close()
{
    sqlite3_close(connection);
    connection = nullptr;
    if (!identity)
        return;
    std::int64_t checked = 0;
    {
        const std::lock_guard lock(openFilesMutex);
        const auto open = openFiles.find(*identity);
        checked = open->second.checkedAt;
        if (--open->second.connections > 0)
            return;
        openFiles.erase(open);
    }
    // The last connection's close writes the log into the file and removes
    // it: the file is whole, as it was last checked, unless another process
    // has it open.
    if (platform::entryExists(file + "-wal") || platform::fileIdentity(file) != identity)
        return;
    // Its last write time is set a minute back, so that a write by another
    // program at any later moment, even within the file system's tick,
    // changes its stamp.
    std::optional<platform::FileStamp> stamp;
    if (platform::setLastWriteSeconds(file, nowSeconds() - 60))
        stamp = platform::fileStamp(file);
    if (!stamp
        || platform::replaceFile(cleanCloseFile(file), std::to_string(stamp->size) + " "
                                     + std::to_string(stamp->modifiedNanoseconds) + " " + std::to_string(checked)
                                     + "\n")
            != platform::ReplaceResult::Replaced)
        platform::deleteFile(cleanCloseFile(file));
}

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
    if (file.empty()) {
        impl->connection = openInMemory({}, options.defaultRoot);
        return std::unique_ptr<Catalogue>(new Catalogue(std::move(impl)));
    }
    const std::string folder = platform::extractFilePath(file);
    OpenWait wait(options.waiting);
    sqlite3* connection = nullptr;
    std::int64_t checkedAt = 0;
    const FileOutcome outcome = folder.empty() || platform::directoryExists(folder) || platform::forceDirectories(folder)
        ? openCatalogueFile(file, options.defaultRoot, wait, report, connection, checkedAt)
        : FileOutcome::Unwritable;
    if (outcome == FileOutcome::Open) {
        // The open's wait ends with it: later reads and writes wait as the caller asked.
        sqlite3_busy_timeout(connection, options.busyTimeoutMilliseconds);
        impl->connection = connection;
        impl->file = file;
        impl->identity = platform::fileIdentity(file);
        if (impl->identity) {
            const std::lock_guard lock(openFilesMutex);
            OpenFile& open = openFiles[*impl->identity];
            open.checkedAt = checkedAt;
            ++open.connections;
        }
        impl->followDefaultRoot(options.defaultRoot);
        return std::unique_ptr<Catalogue>(new Catalogue(std::move(impl)));
    }
    report.inMemory = true;
    report.message = inMemoryMessage(outcome, file, folder.empty() ? file : folder);
    impl->connection = openInMemory(copiesTheRows(outcome) ? file : std::string(), options.defaultRoot);
    return std::unique_ptr<Catalogue>(new Catalogue(std::move(impl)));
}

} // namespace library
