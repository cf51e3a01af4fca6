// The sync: walks the roots, scans what is new or changed on two worker
// threads, follows moved files by their fingerprint, marks what is gone and
// gives the kept player data to its demos. Every write goes through the
// catalogue's one connection, in batches, each its own transaction: a sync
// stopped at any point leaves whole rows.
#include "CatalogueImpl.h"
#include "Fingerprint.h"
#include "Matching.h"

#include <platform/Platform.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace library {

namespace {

constexpr const char* kDemoMask = "*.ndm";
constexpr std::size_t kWorkers = 2;
// A batch is written when it holds this many files or is this old.
constexpr std::size_t kBatchFiles = 64;
constexpr auto kBatchAge = std::chrono::milliseconds(250);

// A demo file met by the walk.
struct FoundFile {
    std::string path;
    std::string name;
    std::string root;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};

// A row as the sync needs it to decide.
struct KnownRow {
    std::int64_t id = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    Presence presence = Presence::Here;
    bool unreadable = false;
    std::string fingerprint;
    std::string root;
    std::string path;
    bool seen = false;
};

// A file to read: a new one (row 0) or a row whose file changed.
struct Job {
    FoundFile file;
    std::int64_t row = 0;
};

struct Outcome {
    std::size_t job = 0;
    logic::DemoScan scan;
    std::string fingerprint;
    bool unreadable = false;
    std::string reason;
};

// Every "*.ndm" file below the root. Each real folder is listed once,
// however many links lead to it; entries that are neither file nor folder
// (FIFOs, devices, dangling links) are never opened.
void walkRoot(const std::string& root, std::set<platform::FileIdentity>& visited, std::vector<FoundFile>& found,
              const std::atomic<bool>& cancel)
{
    std::vector<std::string> folders{root};
    while (!folders.empty() && !cancel) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        const auto identity = platform::fileIdentity(folder);
        if (!identity || !visited.insert(*identity).second)
            continue;
        const std::string prefix = folder + (folder.back() == platform::kSep ? "" : std::string(1, platform::kSep));
        std::vector<std::string> subFolders;
        platform::FolderEnumeration entries(prefix, "*", platform::AnyFile & ~platform::VolumeId);
        platform::DirEntry entry;
        while (entries.next(entry)) {
            if (entry.name == "." || entry.name == "..")
                continue;
            if (entry.kind == platform::EntryKind::Folder)
                subFolders.push_back(prefix + entry.name);
            else if (entry.kind == platform::EntryKind::File && platform::matchesMask(entry.name, kDemoMask))
                found.push_back({prefix + entry.name, entry.name, root, entry.size, entry.modified});
        }
        // Depth first, in the order listed.
        folders.insert(folders.end(), subFolders.rbegin(), subFolders.rend());
    }
}

// A file that cannot be read is tried again a few times: on Windows the
// scan denies sharing, so another launcher's sync, an antivirus or the game
// holding the file for a moment would make it unreadable.
constexpr int kReadAttempts = 4;
constexpr unsigned kRetryMilliseconds = 25;

Outcome readFile(const Job& job)
{
    Outcome outcome;
    for (int attempt = 1;; ++attempt) {
        outcome = Outcome();
        try {
            // The fingerprint comes from the scan's own pass over the bytes.
            FingerprintBuilder fingerprint;
            outcome.scan = logic::scanDemo(job.file.path, &fingerprint);
            outcome.fingerprint = fingerprint.finish();
        } catch (const logic::DemoOpenError& error) {
            outcome.unreadable = true;
            outcome.reason = error.reason();
        }
        if (!outcome.unreadable || attempt == kReadAttempts)
            return outcome;
        platform::sleepMilliseconds(kRetryMilliseconds);
    }
}

// The worker threads and the queue of what they have read.
class Readers {
public:
    Readers(const std::vector<Job>& jobs, const std::atomic<bool>& cancel)
        : jobs_(jobs), cancel_(cancel)
    {
        for (std::size_t n = std::min(kWorkers, jobs.size()); n > 0; --n)
            threads_.emplace_back([this] { work(); });
    }
    ~Readers()
    {
        stopping_ = true;
        for (auto& thread : threads_)
            thread.join();
    }

    // Waits up to `wait` for outcomes and moves them to `out` until it holds
    // `most`; false once every worker has ended and nothing is left.
    bool take(std::vector<Outcome>& out, std::size_t most, std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, wait, [&] { return !queue_.empty() || running_ == 0; });
        for (; !queue_.empty() && out.size() < most; queue_.pop_front())
            out.push_back(std::move(queue_.front()));
        return running_ > 0 || !queue_.empty();
    }

private:
    void work()
    {
        for (std::size_t i; !cancel_ && !stopping_ && (i = next_++) < jobs_.size();) {
            Outcome outcome = readFile(jobs_[i]);
            outcome.job = i;
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(outcome));
            ready_.notify_all();
        }
        const std::lock_guard lock(mutex_);
        --running_;
        ready_.notify_all();
    }

    const std::vector<Job>& jobs_;
    const std::atomic<bool>& cancel_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Outcome> queue_;
    std::size_t running_ = std::min(kWorkers, jobs_.size());
    std::vector<std::thread> threads_;
};

class SyncRun {
public:
    SyncRun(Catalogue::Impl& impl, SyncObserver& observer, const std::atomic<bool>& cancel)
        : impl_(impl), connection_(impl.connection), observer_(observer), cancel_(cancel)
    {
    }

    SyncResult run()
    {
        loadRows();
        std::set<platform::FileIdentity> visited;
        std::vector<FoundFile> found;
        std::set<std::string> offlineRoots;
        for (const Root& root : impl_.roots()) {
            if (root.online)
                walkRoot(root.path, visited, found, cancel_);
            else
                offlineRoots.insert(root.path);
        }
        if (cancel_) {
            result_.cancelled = true;
            return result_;
        }
        markOffline(offlineRoots);
        classify(found, offlineRoots);
        readAndWrite();
        if (cancel_) {
            // What waited for its row is read again by the next sync.
            result_.cancelled = true;
            return result_;
        }
        placeMovedFiles();
        markGone();
        joinKeptData();
        return result_;
    }

private:
    void loadRows()
    {
        db::Statement statement(connection_,
                                "SELECT id, path, size, modified, presence, unreadable IS NOT NULL, "
                                "fingerprint, root FROM demo");
        while (statement.step()) {
            KnownRow row;
            row.id = statement.integer(0);
            row.path = statement.text(1);
            row.size = static_cast<std::uint64_t>(statement.integer(2));
            row.modified = statement.integer(3);
            row.presence = static_cast<Presence>(statement.integer(4));
            row.unreadable = statement.integer(5) != 0;
            row.fingerprint = statement.text(6);
            row.root = statement.text(7);
            known_.emplace(row.path, std::move(row));
        }
    }

    void markOffline(const std::set<std::string>& offlineRoots)
    {
        std::vector<std::int64_t> changed;
        db::Transaction transaction(connection_);
        db::Statement update(connection_, "UPDATE demo SET presence = 1 WHERE id = ? AND presence = 0");
        for (const auto& [path, row] : known_)
            if (row.presence == Presence::Here && offlineRoots.count(row.root)) {
                update.bind(1, row.id).run();
                changed.push_back(row.id);
            }
        transaction.commit();
        tellChanged(changed);
    }

    void classify(const std::vector<FoundFile>& found, const std::set<std::string>& offlineRoots)
    {
        for (const FoundFile& file : found) {
            const auto known = known_.find(file.path);
            if (known == known_.end()) {
                jobs_.push_back({file, 0});
                continue;
            }
            KnownRow& row = known->second;
            row.seen = true;
            // A fingerprint of an older kind is taken again by reading the file.
            if (row.size == file.size && row.modified == file.modified && !row.unreadable
                && isCurrentFingerprint(row.fingerprint)) {
                ++result_.unchanged;
                if (row.presence != Presence::Here)
                    back_.push_back(row.id);
            } else {
                jobs_.push_back({file, row.id});
            }
        }
        // What the walk did not meet below a root that is there has gone, or
        // moved: such rows, and those already absent, can follow a new file
        // with their fingerprint.
        for (auto& [path, row] : known_) {
            if (row.seen || offlineRoots.count(row.root))
                continue;
            if (row.presence != Presence::Absent)
                gone_.insert(row.id);
            if (!row.fingerprint.empty())
                movable_[row.fingerprint].push_back(&row);
        }
        for (const Job& job : jobs_)
            progress_.bytesTotal += job.file.size;
        progress_.filesTotal = jobs_.size();
    }

    void readAndWrite()
    {
        observer_.progress(progress_);
        std::vector<Outcome> batch;
        auto batchStart = std::chrono::steady_clock::now();
        {
            Readers readers(jobs_, cancel_);
            // Once cancelled, what the workers have read and not yet written
            // is dropped: the next sync reads it again.
            bool more = true;
            while (more && !cancel_) {
                more = readers.take(batch, kBatchFiles, kBatchAge);
                const bool due = batch.size() >= kBatchFiles
                    || std::chrono::steady_clock::now() - batchStart >= kBatchAge;
                if ((due || !more) && (!batch.empty() || !back_.empty())) {
                    write(batch);
                    batch.clear();
                    batchStart = std::chrono::steady_clock::now();
                }
            }
        }
    }

    void write(const std::vector<Outcome>& batch)
    {
        std::vector<std::int64_t> changed;
        db::Transaction transaction(connection_);
        db::Statement& here = prepared(rowHere_, "UPDATE demo SET presence = 0 WHERE id = ?");
        for (const std::int64_t id : back_) {
            here.bind(1, id).run();
            changed.push_back(id);
        }
        back_.clear();
        for (const Outcome& outcome : batch) {
            const Job& job = jobs_[outcome.job];
            ++progress_.filesDone;
            progress_.bytesDone += job.file.size;
            if (job.row == 0 && movable_.count(outcome.fingerprint)) {
                // Which of the rows it may be is decided once every file is read.
                movedFiles_.push_back(outcome);
                continue;
            }
            writeFile(job.row, job.file, outcome, changed);
        }
        transaction.commit();
        tellChanged(changed);
        observer_.progress(progress_);
    }

    // The new files whose fingerprint a gone or absent row has: each takes
    // the row whose path is most like its own (identical copies in
    // folders moved together keep their own rows), the others are new rows.
    void placeMovedFiles()
    {
        if (movedFiles_.empty())
            return;
        std::sort(movedFiles_.begin(), movedFiles_.end(),
                  [&](const Outcome& a, const Outcome& b) { return jobs_[a.job].file.path < jobs_[b.job].file.path; });
        std::vector<Placed> files;
        for (const Outcome& outcome : movedFiles_)
            files.push_back({jobs_[outcome.job].file.path, outcome.fingerprint});
        std::vector<KnownRow*> rows;
        for (const auto& [fingerprint, candidates] : movable_)
            rows.insert(rows.end(), candidates.begin(), candidates.end());
        std::sort(rows.begin(), rows.end(), [](const KnownRow* a, const KnownRow* b) { return a->path < b->path; });
        std::vector<Placed> placedRows;
        for (const KnownRow* row : rows)
            placedRows.push_back({row->path, row->fingerprint});
        const std::vector<std::size_t> match = matchByFingerprint(files, placedRows);

        std::vector<std::int64_t> changed;
        std::vector<std::int64_t> removed;
        db::Transaction transaction(connection_);
        for (std::size_t i = 0; i < movedFiles_.size(); ++i) {
            const Outcome& outcome = movedFiles_[i];
            const FoundFile& file = jobs_[outcome.job].file;
            const std::int64_t moved = match[i] == kNoMatch ? 0 : takeMoved(*rows[match[i]], file.path, removed);
            writeFile(moved, file, outcome, changed);
        }
        transaction.commit();
        tellChanged(changed);
        if (!removed.empty())
            observer_.rowsRemoved(removed);
    }

    // The row's id, to be moved to `path`; 0 when it cannot be. A row another
    // sync has already put on that path is merged into it when it holds no
    // player data.
    std::int64_t takeMoved(const KnownRow& moved, const std::string& path, std::vector<std::int64_t>& removed)
    {
        db::Statement other(connection_, std::string("SELECT id, ") + kNoPlayerData
                                             + " FROM demo WHERE path = ? AND id <> ?");
        other.bind(1, path).bind(2, moved.id);
        if (other.step()) {
            if (other.integer(1) == 0)
                return 0; // both hold player data: keep both rows
            const std::int64_t id = other.integer(0);
            db::Statement(connection_, "DELETE FROM demo WHERE id = ?").bind(1, id).run();
            removed.push_back(id);
        }
        gone_.erase(moved.id);
        ++result_.moved;
        return moved.id;
    }

    // The player data kept aside (an import that found no demo, a row a
    // rename replaced) goes to the demo with its fingerprint, when that demo
    // is here and holds no data of its own.
    void joinKeptData()
    {
        struct Kept {
            std::int64_t id;
            PlayerData data;
        };
        std::vector<Kept> kept;
        std::vector<Placed> keptPlaces;
        db::Transaction transaction(connection_);
        {
            db::Statement statement(connection_,
                                    "SELECT id, path, fingerprint, favourite, tags, note FROM kept_data "
                                    "ORDER BY path, id");
            while (statement.step()) {
                kept.push_back({statement.integer(0), {statement.integer(3) != 0, statement.text(4), statement.text(5)}});
                keptPlaces.push_back({statement.text(1), statement.text(2)});
            }
        }
        if (kept.empty())
            return;
        std::vector<std::int64_t> rowIds;
        std::vector<Placed> rows;
        {
            db::Statement statement(connection_, std::string("SELECT id, path, fingerprint FROM demo WHERE presence <> 2 "
                                                             "AND fingerprint IN (SELECT fingerprint FROM kept_data) AND ")
                                                     + kNoPlayerData + " ORDER BY path");
            while (statement.step()) {
                rowIds.push_back(statement.integer(0));
                rows.push_back({statement.text(1), statement.text(2)});
            }
        }
        const std::vector<std::size_t> match = matchByFingerprint(keptPlaces, rows);
        std::vector<std::int64_t> changed;
        db::Statement give(connection_, "UPDATE demo SET favourite = ?, tags = ?, note = ? WHERE id = ?");
        db::Statement forget(connection_, "DELETE FROM kept_data WHERE id = ?");
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (match[k] == kNoMatch)
                continue;
            give.bind(1, std::int64_t(kept[k].data.favourite))
                .bind(2, kept[k].data.tags)
                .bind(3, kept[k].data.note)
                .bind(4, rowIds[match[k]])
                .run();
            forget.bind(1, kept[k].id).run();
            changed.push_back(rowIds[match[k]]);
        }
        transaction.commit();
        tellChanged(changed);
    }

    // The file's row: `row` updated, or a new one when 0.
    void writeFile(std::int64_t row, const FoundFile& file, const Outcome& outcome, std::vector<std::int64_t>& changed)
    {
        if (row != 0)
            update(row, file, outcome);
        else
            row = insert(file, outcome);
        changed.push_back(row);
        ++result_.scanned;
    }

    // A statement prepared at its first use and kept for the rest of the
    // sync: the writer runs the same few for every file.
    db::Statement& prepared(std::unique_ptr<db::Statement>& statement, const char* sql)
    {
        if (!statement)
            statement = std::make_unique<db::Statement>(connection_, sql);
        return *statement;
    }

    void update(std::int64_t row, const FoundFile& file, const Outcome& outcome)
    {
        db::Statement& statement =
            prepared(updateRow_, "UPDATE demo SET path = ?1, name = ?2, root = ?3, size = ?4, modified = ?5, "
                                 "version = ?6, mod = ?7, maps = ?8, fingerprint = ?9, unreadable = ?10, "
                                 "presence = 0 WHERE id = ?11");
        bindFile(statement, file, outcome);
        statement.bind(11, row).run();
    }

    std::int64_t insert(const FoundFile& file, const Outcome& outcome)
    {
        // Another sync of the same catalogue may have added the path meanwhile;
        // when it could read the same file that this one could not, its row stays.
        db::Statement& statement = prepared(
            insertRow_, "INSERT INTO demo(path, name, root, size, modified, version, mod, maps, "
                        "fingerprint, unreadable) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
                        "ON CONFLICT(path) DO UPDATE SET name = excluded.name, root = excluded.root, "
                        "size = excluded.size, modified = excluded.modified, version = excluded.version, "
                        "mod = excluded.mod, maps = excluded.maps, fingerprint = excluded.fingerprint, "
                        "unreadable = excluded.unreadable, presence = 0 "
                        "WHERE excluded.unreadable IS NULL OR demo.unreadable IS NOT NULL "
                        "OR demo.size <> excluded.size OR demo.modified <> excluded.modified");
        bindFile(statement, file, outcome);
        statement.run();
        db::Statement& id = prepared(idOfPath_, "SELECT id FROM demo WHERE path = ?");
        id.bind(1, file.path);
        const std::int64_t found = id.step() ? id.integer(0) : 0;
        id.reset();
        return found;
    }

    static void bindFile(db::Statement& statement, const FoundFile& file, const Outcome& outcome)
    {
        statement.bind(1, file.path)
            .bind(2, file.name)
            .bind(3, file.root)
            .bind(4, static_cast<std::int64_t>(file.size))
            .bind(5, file.modified)
            .bind(6, outcome.scan.version)
            .bind(7, outcome.scan.mod)
            .bind(8, mapsText(outcome.scan.maps))
            .bind(9, outcome.fingerprint);
        if (outcome.unreadable)
            statement.bind(10, outcome.reason);
        else
            statement.bindNull(10);
    }

    void markGone()
    {
        if (gone_.empty())
            return;
        std::vector<std::int64_t> changed;
        db::Transaction transaction(connection_);
        // The path condition leaves a row that another sync moved meanwhile.
        db::Statement update(connection_, "UPDATE demo SET presence = 2 WHERE id = ? AND path = ? AND presence <> 2");
        for (const auto& [path, row] : known_)
            if (gone_.count(row.id)) {
                update.bind(1, row.id).bind(2, row.path).run();
                if (sqlite3_changes(connection_) > 0) {
                    changed.push_back(row.id);
                    ++result_.gone;
                }
            }
        transaction.commit();
        tellChanged(changed);
    }

    void tellChanged(const std::vector<std::int64_t>& ids)
    {
        if (!ids.empty())
            observer_.rowsChanged(impl_.rowsWithIds(ids));
    }

    Catalogue::Impl& impl_;
    sqlite3* connection_;
    SyncObserver& observer_;
    const std::atomic<bool>& cancel_;
    SyncResult result_;
    SyncProgress progress_;
    std::unordered_map<std::string, KnownRow> known_;
    std::vector<Job> jobs_;
    std::vector<std::int64_t> back_;                         // unchanged rows whose file is here again
    std::set<std::int64_t> gone_;                            // rows whose file the walk did not meet
    std::map<std::string, std::vector<KnownRow*>> movable_;  // by fingerprint
    std::vector<Outcome> movedFiles_;                        // new files that movable rows may be
    std::unique_ptr<db::Statement> rowHere_;
    std::unique_ptr<db::Statement> updateRow_;
    std::unique_ptr<db::Statement> insertRow_;
    std::unique_ptr<db::Statement> idOfPath_;
};

// While a sync writes, a commit waits for the write-ahead log to be written,
// not for the disk to hold it: a killed sync still leaves a whole catalogue,
// and a power cut loses at most the last rows, which the next sync reads
// again. The player's own data is written with the full wait.
class RelaxedCommits {
public:
    explicit RelaxedCommits(sqlite3* connection)
        : connection_(connection)
    {
        db::execute(connection_, "PRAGMA synchronous = NORMAL");
    }
    ~RelaxedCommits() { sqlite3_exec(connection_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr); }
    RelaxedCommits(const RelaxedCommits&) = delete;
    RelaxedCommits& operator=(const RelaxedCommits&) = delete;

private:
    sqlite3* connection_;
};

} // namespace

SyncResult Catalogue::sync(SyncObserver& observer, const std::atomic<bool>& cancel)
{
    impl_->lastError.clear();
    try {
        const RelaxedCommits relaxed(impl_->connection);
        return SyncRun(*impl_, observer, cancel).run();
    } catch (const db::Error& error) {
        impl_->lastError = error.what();
        SyncResult result;
        result.cancelled = true;
        return result;
    }
}

} // namespace library
