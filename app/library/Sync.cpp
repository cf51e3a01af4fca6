// The sync: walks the roots, scans what is new or changed on two worker
// threads (the demos inside an archive in one pass over the archive), follows
// moved files by their fingerprint, marks what is gone and gives the kept
// player data to its demos. Every write goes through the catalogue's one
// connection, in batches, each its own transaction: a sync stopped at any
// point leaves whole rows, and an archive is taken for read only in the
// transaction that writes the last of its rows.
#include "ArchiveReader.h"
#include "CatalogueImpl.h"
#include "Fingerprint.h"
#include "Matching.h"
#include "RowText.h"
#include "TextArena.h"

#include <platform/Platform.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <iterator>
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
// A batch is written when it holds this many files or is this old. Each
// commit writes every index page its rows touched: on many small demos,
// batches of 64 wrote each page about 18 times over.
constexpr std::size_t kBatchFiles = 4096;
constexpr auto kBatchAge = std::chrono::milliseconds(250);

// The time an archive's record is given when it must be read again at the
// next sync: no file has it.
constexpr std::int64_t kReadAgain = -1;

// Where a demo inside an archive is, beside its row's key.
struct ArchivePlace {
    std::string_view archive; // the archive's path
    std::string_view entry;   // the entry's path inside it
    std::size_t entryIndex = 0; // its place among the archive's entries
};

// A demo file or an archive met by the walk, or a demo inside an archive.
// Its texts are kept in the sync's arena.
struct FoundFile {
    std::string_view path; // of a demo inside an archive: its row's key
    // The file name (an entry's: the last part of its path) within path.
    std::uint32_t nameAt = 0;
    std::uint32_t nameSize = 0;
    std::string_view root;  // one of the sync's roots, which outlive its files
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    const ArchivePlace* inArchive = nullptr; // of a demo inside an archive

    std::string_view name() const { return path.substr(nameAt, nameSize); }
};

// What the walk met below the roots and waits to be decided: the demos
// until the catalogue's rows are read, the archives until the walk's end. A
// deque grows without a moment where it is held twice.
struct Walked {
    std::deque<FoundFile> demos;
    std::deque<FoundFile> archives;
};

// A row as the sync needs it to decide; its texts are kept in the sync's
// arena of rows.
struct KnownRow {
    std::int64_t id = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::string_view fingerprint;
    std::string_view path;
    std::string_view archive;
    const std::string* root = nullptr; // one of the sync's root names, each held once
    Presence presence = Presence::Here;
    bool unreadable = false;
    bool seen = false;      // its demo is where the row says, or a row was written for it
    bool rereading = false; // its archive is read again: what the reading gives decides
};

// The rows found by their path: a slot of 32 bits each in a table of at
// least twice as many, by a hash of the path (on 100,000 rows the nodes of
// a hash map took some 5 MB).
class RowsByPath {
public:
    explicit RowsByPath(std::deque<KnownRow>& rows)
        : rows_(rows)
    {
    }

    // Once every row is read.
    void build()
    {
        std::size_t size = 16;
        while (size < 2 * rows_.size())
            size *= 2;
        slots_.assign(size, 0);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            std::size_t slot = place(rows_[i].path);
            while (slots_[slot] != 0)
                slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = static_cast<std::uint32_t>(i + 1);
        }
    }

    KnownRow* find(std::string_view path) const
    {
        if (slots_.empty())
            return nullptr;
        for (std::size_t slot = place(path); slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1))
            if (KnownRow& row = rows_[slots_[slot] - 1]; row.path == path)
                return &row;
        return nullptr;
    }

private:
    std::size_t place(std::string_view path) const { return std::hash<std::string_view>{}(path) & (slots_.size() - 1); }

    std::deque<KnownRow>& rows_;
    std::vector<std::uint32_t> slots_; // a row's place from 1; 0 empty
};

// An archive as it was when the sync last read it.
struct ReadArchive {
    std::string root;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::size_t rows = 0; // its rows present then
    bool met = false;     // by this sync's walk
};

// A file to read: a new one (row 0) or a row whose file changed; or an
// archive, new or changed.
struct Job {
    FoundFile file;
    std::int64_t row = 0;
    bool archive = false;
};

// What the scan of one demo gave.
struct DemoRead {
    logic::DemoScan scan;
    std::string fingerprint;
    bool unreadable = false;
    std::string reason;
};

struct Outcome {
    std::size_t job = 0;
    DemoRead read;       // of a file
    ArchiveScan archive; // of an archive
    // Of an archive: the bytes of its file that the progress counted while
    // it was read, and whether the pass was stopped before its end.
    std::uint64_t bytesTold = 0;
    bool stopped = false;
};

// A demo whose row is decided once everything is read.
struct Pending {
    FoundFile file;
    DemoRead read;
};

// An archive read whole or in part, as its record keeps it.
struct ArchiveRecord {
    FoundFile file;
    std::size_t rows = 0; // written or kept for it
    std::string problems; // one line each
};

// Every "*.ndm" file and every file named as an archive below the root,
// given to `found` with its path in a buffer of the walk's, as it is
// listed; `listed` is called after each folder. Each real folder is listed
// once, however many links lead to it; entries that are neither file nor
// folder (FIFOs, devices, dangling links) are never opened.
void walkRoot(const std::string& root, std::set<platform::FileIdentity>& visited, const std::atomic<bool>& cancel,
              const std::function<void(const FoundFile&, bool demo)>& found, const std::function<void()>& listed)
{
    std::vector<std::string> folders{root};
    std::string path;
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
            else if (entry.kind == platform::EntryKind::File) {
                const bool demo = platform::matchesMask(entry.name, kDemoMask);
                if (demo || isArchiveName(entry.name)) {
                    path.assign(prefix).append(entry.name);
                    found({path, static_cast<std::uint32_t>(prefix.size()), static_cast<std::uint32_t>(entry.name.size()),
                           root, entry.size, entry.modified},
                          demo);
                }
            }
        }
        // Depth first, in the order listed.
        folders.insert(folders.end(), subFolders.rbegin(), subFolders.rend());
        listed();
    }
}

// A file that cannot be read is tried again a few times: on Windows the
// scan denies sharing, so another launcher's sync, an antivirus or the game
// holding the file for a moment would make it unreadable.
constexpr int kReadAttempts = 4;
constexpr unsigned kRetryMilliseconds = 25;

DemoRead readFile(const Job& job)
{
    DemoRead read;
    for (int attempt = 1;; ++attempt) {
        read = DemoRead();
        try {
            // The fingerprint comes from the scan's own pass over the bytes.
            FingerprintBuilder fingerprint;
            read.scan = logic::scanDemo(std::string(job.file.path), &fingerprint);
            read.fingerprint = fingerprint.finish();
        } catch (const logic::DemoOpenError& error) {
            read.unreadable = true;
            read.reason = error.reason();
        }
        if (!read.unreadable || attempt == kReadAttempts)
            return read;
        platform::sleepMilliseconds(kRetryMilliseconds);
    }
}

// Reads an archive in one pass, adding to `reading` the bytes of its file
// read as they are; the pass stops as soon as `stop` says so. An archive
// that cannot be opened is tried again, as a file is.
Outcome readArchive(const Job& job, std::atomic<std::uint64_t>& reading, const std::function<bool()>& stop)
{
    Outcome outcome;
    for (int attempt = 1;; ++attempt) {
        std::uint64_t told = 0;
        outcome.archive = scanArchive(std::string(job.file.path), {}, [&](const ArchiveProgress& now) {
            // Monotonic, and never more than the file's size.
            const std::uint64_t read = std::max(told, std::min(now.archiveRead, job.file.size));
            reading += read - told;
            told = read;
            if (stop())
                outcome.stopped = true;
            return !outcome.stopped;
        });
        outcome.bytesTold += told;
        if (outcome.archive.failure != ArchiveFailure::File || attempt == kReadAttempts || stop())
            return outcome;
        platform::sleepMilliseconds(kRetryMilliseconds);
    }
}

// The worker threads, the jobs they take in order as the walk adds them,
// and the queue of what they have read. The writer is woken once a batch is
// ready rather than at every file, and a worker that finds the queue full
// waits for the writer: on many small demos the workers read faster than
// SQLite writes, and the queue held every file read.
class Readers {
public:
    Readers(std::deque<Job>& jobs, const std::atomic<bool>& cancel)
        : jobs_(jobs), cancel_(cancel)
    {
        for (std::size_t n = kWorkers; n > 0; --n)
            threads_.emplace_back([this] { work(); });
    }
    ~Readers()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        jobAdded_.notify_all();
        room_.notify_all();
        for (auto& thread : threads_)
            thread.join();
    }

    // Moves the jobs to the end of the deque given at the start: only
    // through here while the workers run. The walk gives them a folder at a
    // time: a wake-up for each file cost the walk more than its listing.
    void add(std::vector<Job>& jobs)
    {
        if (jobs.empty())
            return;
        {
            const std::lock_guard lock(mutex_);
            std::move(jobs.begin(), jobs.end(), std::back_inserter(jobs_));
        }
        jobs.clear();
        jobAdded_.notify_all();
    }
    // No job comes after these: the workers end once they are read.
    void allAdded()
    {
        {
            const std::lock_guard lock(mutex_);
            allAdded_ = true;
        }
        jobAdded_.notify_all();
    }

    // The bytes of the archives being read that the workers have counted and
    // the sync has not written yet.
    std::uint64_t bytesReading() const { return reading_; }
    void written(const Outcome& outcome) { reading_ -= outcome.bytesTold; }

    // Waits up to `wait` for `out` to be filled to `most` and moves outcomes
    // to it; false once every worker has ended and nothing is left.
    bool take(std::vector<Outcome>& out, std::size_t most, std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        wanted_ = most > out.size() ? most - out.size() : 1;
        ready_.wait_for(lock, wait, [&] { return queue_.size() >= wanted_ || running_ == 0; });
        for (; !queue_.empty() && out.size() < most; queue_.pop_front())
            out.push_back(std::move(queue_.front()));
        const bool more = running_ > 0 || !queue_.empty();
        lock.unlock();
        room_.notify_all();
        return more;
    }

private:
    // The outcomes read and not yet taken, at most.
    static constexpr std::size_t kQueueMost = 2 * kBatchFiles;

    bool stop() const { return cancel_ || stopping_; }

    void work()
    {
        for (;;) {
            std::size_t i = 0;
            const Job* taken = nullptr;
            {
                std::unique_lock lock(mutex_);
                jobAdded_.wait(lock, [&] { return stop() || next_ < jobs_.size() || allAdded_; });
                if (stop() || next_ >= jobs_.size())
                    break;
                i = next_++;
                // Found under the lock, as the deque grows; the job itself
                // stays where it is while others are added.
                taken = &jobs_[i];
            }
            const Job& job = *taken;
            Outcome outcome;
            if (job.archive)
                outcome = readArchive(job, reading_, [this] { return stop(); });
            else
                outcome.read = readFile(job);
            outcome.job = i;
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return stop() || queue_.size() < kQueueMost; });
            if (stop())
                break;
            queue_.push_back(std::move(outcome));
            if (queue_.size() >= wanted_)
                ready_.notify_all();
        }
        const std::lock_guard lock(mutex_);
        --running_;
        ready_.notify_all();
    }

    std::deque<Job>& jobs_;
    const std::atomic<bool>& cancel_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> reading_{0};
    std::mutex mutex_;
    std::condition_variable jobAdded_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::size_t next_ = 0;
    bool allAdded_ = false;
    std::size_t wanted_ = 1;
    std::deque<Outcome> queue_;
    std::size_t running_ = kWorkers;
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
        roots_ = impl_.roots();
        // The catalogue's rows are read on a thread of their own while the
        // walk waits on the system's calls: on an unchanged library the two
        // take about as long.
        std::future<void> loading = std::async(std::launch::async, [this] {
            loadRows();
            loadArchives();
        });
        std::set<std::string> offlineRoots;
        for (const Root& root : roots_)
            if (!root.online)
                offlineRoots.insert(root.path);
        // The workers read the files as the walk meets them, from the moment
        // the rows are there to tell which files are new or changed.
        Readers readers(jobs_, cancel_);
        bool loaded = false;
        const auto rowsLoaded = [&] {
            if (!loaded && loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                loading.get();
                loaded = true;
            }
            return loaded;
        };
        std::set<platform::FileIdentity> visited;
        Walked found;
        // Once the rows are there, a demo is decided as it is met, and only
        // one to read keeps its path; until then each waits with its own.
        const auto foundFile = [&](FoundFile file, bool demo) {
            if (demo && loaded)
                return classifyDemo(std::move(file), false);
            file.path = walkTexts_.keep(file.path);
            (demo ? found.demos : found.archives).push_back(file);
        };
        const auto listed = [&] {
            if (!loaded && rowsLoaded())
                classifyDemos(found.demos);
            readers.add(newJobs_);
        };
        for (const Root& root : roots_)
            if (root.online)
                walkRoot(root.path, visited, cancel_, foundFile, listed);
        if (!loaded)
            loading.get();
        if (cancel_) {
            result_.cancelled = true;
            return result_;
        }
        markOffline(offlineRoots);
        classifyDemos(found.demos);
        classifyTheRest(std::move(found.archives), offlineRoots, readers);
        readAndWrite(readers);
        if (cancel_) {
            // What waited for its row is read again by the next sync.
            result_.cancelled = true;
            return result_;
        }
        placeMovedFiles();
        markGone();
        forgetArchivesNotMet(offlineRoots);
        joinKeptData();
        return result_;
    }

private:
    void loadRows()
    {
        db::Statement statement(connection_,
                                "SELECT id, path, size, modified, presence, unreadable IS NOT NULL, "
                                "fingerprint, root, archive FROM demo");
        while (statement.step()) {
            KnownRow row;
            row.id = statement.integer(0);
            row.path = rowTexts_.keep(statement.view(1));
            row.size = static_cast<std::uint64_t>(statement.integer(2));
            row.modified = statement.integer(3);
            row.presence = static_cast<Presence>(statement.integer(4));
            row.unreadable = statement.integer(5) != 0;
            row.fingerprint = rowTexts_.keep(statement.view(6));
            const std::string_view root = statement.view(7);
            auto name = rootNames_.find(root);
            if (name == rootNames_.end())
                name = rootNames_.emplace(root).first;
            row.root = &*name;
            row.archive = rowTexts_.keep(statement.view(8));
            KnownRow& known = knownRows_.emplace_back(std::move(row));
            if (!known.archive.empty())
                rowsOfArchive_[std::string(known.archive)].push_back(&known);
        }
        known_.build();
    }

    void loadArchives()
    {
        db::Statement statement(connection_, "SELECT path, root, size, modified, entries FROM archive");
        while (statement.step())
            archives_[statement.text(0)] = {statement.text(1), static_cast<std::uint64_t>(statement.integer(2)),
                                            statement.integer(3), static_cast<std::size_t>(statement.integer(4))};
    }

    void markOffline(const std::set<std::string>& offlineRoots)
    {
        std::vector<std::int64_t> changed;
        db::Transaction transaction(connection_);
        db::Statement update(connection_, "UPDATE demo SET presence = 1 WHERE id = ? AND presence = 0");
        for (const KnownRow& row : knownRows_)
            if (row.presence == Presence::Here && offlineRoots.count(*row.root)) {
                update.bind(1, row.id).run();
                changed.push_back(row.id);
            }
        transaction.commit();
        tellChanged(changed);
    }

    // Takes the demos the walk found so far, each going once decided.
    void classifyDemos(std::deque<FoundFile>& demos)
    {
        for (; !demos.empty(); demos.pop_front())
            classifyDemo(demos.front(), true);
    }

    // A demo to read becomes a new job, with its path kept when it is not
    // yet; the new jobs go to the workers a folder at a time.
    void classifyDemo(FoundFile file, bool pathKept)
    {
        KnownRow* const row = known_.find(file.path);
        if (row) {
            row->seen = true;
            // A fingerprint of an older kind is taken again by reading the file.
            if (row->size == file.size && row->modified == file.modified && !row->unreadable
                && isCurrentFingerprint(row->fingerprint)) {
                ++result_.unchanged;
                if (row->presence != Presence::Here)
                    back_.push_back(row->id);
                return;
            }
        }
        if (!pathKept)
            file.path = walkTexts_.keep(file.path);
        newJobs_.push_back({file, row ? row->id : 0});
    }

    // Once the walk is over: the archives, and the rows it did not meet.
    void classifyTheRest(std::deque<FoundFile> archives, const std::set<std::string>& offlineRoots, Readers& readers)
    {
        // Archives after the files, the largest first: the two workers end
        // together.
        std::stable_sort(archives.begin(), archives.end(),
                         [](const FoundFile& a, const FoundFile& b) { return a.size > b.size; });
        for (FoundFile& archive : archives)
            classifyArchive(std::move(archive));
        readers.add(newJobs_);
        readers.allAdded();
        // What the walk did not meet below a root that is there has gone, or
        // moved: such rows, and those already absent, can follow a new file
        // with their fingerprint. The rows of an archive read again wait for
        // what the reading gives, and can be followed too.
        for (KnownRow& row : knownRows_) {
            if (row.seen || offlineRoots.count(*row.root))
                continue;
            if (row.presence != Presence::Absent && !row.rereading)
                gone_.insert(row.id);
            if (!row.fingerprint.empty())
                movable_[std::string(row.fingerprint)].push_back(&row);
        }
        for (const Job& job : jobs_)
            progress_.bytesTotal += job.file.size;
        progress_.filesTotal = jobs_.size();
    }

    // An archive with the size and time it had when it was last read, and
    // each of the rows it had then, keeps its rows as they are; any other is
    // read again whole. The rows of entries that were gone stay absent.
    void classifyArchive(FoundFile archive)
    {
        std::vector<KnownRow*>& rows = rowsOfArchive_[std::string(archive.path)];
        const auto present = static_cast<std::size_t>(std::count_if(
            rows.begin(), rows.end(), [](const KnownRow* row) { return row->presence != Presence::Absent; }));
        const auto read = archives_.find(archive.path);
        if (read != archives_.end())
            read->second.met = true;
        if (read != archives_.end() && read->second.size == archive.size && read->second.modified == archive.modified
            && read->second.rows == present) {
            for (KnownRow* row : rows) {
                if (row->presence == Presence::Absent)
                    continue;
                row->seen = true;
                ++result_.unchanged;
                if (row->presence == Presence::Offline)
                    back_.push_back(row->id);
            }
            return;
        }
        for (KnownRow* row : rows)
            row->rereading = true;
        newJobs_.push_back({std::move(archive), 0, true});
    }

    void readAndWrite(Readers& readers)
    {
        observer_.progress(progress_);
        std::vector<Outcome> batch;
        auto batchStart = std::chrono::steady_clock::now();
        // Once cancelled, what the workers have read and not yet written is
        // dropped: the next sync reads it again.
        bool more = true;
        std::uint64_t toldReading = 0;
        while (more && !cancel_) {
            more = readers.take(batch, kBatchFiles, kBatchAge);
            const bool due =
                batch.size() >= kBatchFiles || std::chrono::steady_clock::now() - batchStart >= kBatchAge;
            if ((due || !more) && (!batch.empty() || !back_.empty())) {
                write(batch, readers);
                batch.clear();
                batchStart = std::chrono::steady_clock::now();
            } else if (const std::uint64_t reading = readers.bytesReading(); reading != toldReading) {
                // An archive being read: its bytes so far.
                toldReading = reading;
                tellProgress(reading);
            }
        }
    }

    void tellProgress(std::uint64_t bytesReading)
    {
        SyncProgress now = progress_;
        now.bytesDone = std::min(now.bytesTotal, now.bytesDone + bytesReading);
        observer_.progress(now);
    }

    void write(const std::vector<Outcome>& batch, Readers& readers)
    {
        // The inserts land all over the indexes: a larger page cache keeps
        // their pages from being read back between batches (SQLite's default
        // is 2 MB). Only once there is something to write: the rows read at
        // the start would fill it for nothing.
        if (!largeCache_ && !batch.empty()) {
            db::execute(connection_, "PRAGMA cache_size = -8192");
            largeCache_ = true;
        }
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
            readers.written(outcome);
            if (job.archive) {
                // A pass stopped midway is no reading of the archive.
                if (!outcome.stopped)
                    writeArchive(job.file, outcome.archive, changed);
                continue;
            }
            if (job.row == 0 && movable_.count(outcome.read.fingerprint)) {
                // Which of the rows it may be is decided once every file is read.
                movedFiles_.push_back({job.file, outcome.read});
                continue;
            }
            writeFile(job.row, job.file, outcome.read, changed);
        }
        transaction.commit();
        tellChanged(changed);
        tellProgress(readers.bytesReading());
    }

    // The rows of an archive read again: a row for each demo it holds (the
    // row of the entry's path, a row moved there, or a new one), and the
    // archive's record with what could not be read in it. The rows of
    // entries not read are gone when the archive was read to its end, and
    // kept, unreadable, when it was not.
    void writeArchive(const FoundFile& archive, const ArchiveScan& scan, std::vector<std::int64_t>& changed)
    {
        ++result_.archivesRead;
        ArchiveRecord record{archive, 0, {}};
        if (!scan.error.empty() && scan.failure != ArchiveFailure::NotArchive)
            record.problems = std::string(archive.path) + " : " + scan.error;
        bool waits = false;
        std::set<std::string_view> keys;
        for (const ScannedEntry& scanned : scan.entries) {
            const ArchiveEntry& entry = scanned.entry;
            if (!isDemoName(entry.name)) {
                // An archive inside the archive: a line of its own.
                record.problems += (record.problems.empty() ? "" : "\n") + entryPlace(archive.path, entry.path)
                    + " : " + entry.unreadable;
                continue;
            }
            // The name is the last part of the entry's path, which ends the key.
            const std::size_t entryAt = archive.path.size() + 1;
            FoundFile file{walkTexts_.keep(archive.path, std::string(1, platform::kSep) + entry.path),
                           static_cast<std::uint32_t>(entryAt + entry.path.rfind(entry.name)),
                           static_cast<std::uint32_t>(entry.name.size()),
                           archive.root,
                           0,
                           entry.modified.value_or(archive.modified),
                           &entryPlaces_.emplace_back(ArchivePlace{archive.path, walkTexts_.keep(entry.path), entry.index})};
            // An archive may hold two entries of one path: the first is the row.
            if (!keys.insert(file.path).second)
                continue;
            const EntryScan& read = scanned.read;
            file.size = read.unreadable.empty() ? read.bytes : entry.size.value_or(read.bytes);
            const DemoRead demo{read.scan, read.fingerprint, !read.unreadable.empty(), read.unreadable};
            ++record.rows;
            if (KnownRow* const known = known_.find(file.path)) {
                take(*known);
                writeFile(known->id, file, demo, changed);
            } else if (movable_.count(demo.fingerprint)) {
                movedFiles_.push_back({std::move(file), demo});
                waits = true;
            } else {
                writeFile(0, file, demo, changed);
            }
        }
        const bool whole = scan.error.empty();
        db::Statement& keep = prepared(keepUnreadable_, "UPDATE demo SET unreadable = ?, presence = 0 WHERE id = ?");
        for (KnownRow* row : rowsOfArchive_[std::string(archive.path)]) {
            if (row->seen || row->presence == Presence::Absent)
                continue;
            if (whole) {
                gone_.insert(row->id);
            } else {
                keep.bind(1, scan.error).bind(2, row->id).run();
                take(*row);
                changed.push_back(row->id);
                ++record.rows;
            }
        }
        // An archive that could not be opened may be held for a moment.
        if (scan.failure == ArchiveFailure::File)
            record.file.modified = kReadAgain;
        // With rows still to be placed, it is taken for read with them.
        if (waits)
            waitingArchives_.push_back(std::move(record));
        else
            writeRecord(record);
    }

    // A row that a demo read now is for: it is no longer gone, nor movable.
    void take(KnownRow& row)
    {
        row.seen = true;
        gone_.erase(row.id);
    }

    void writeRecord(const ArchiveRecord& record)
    {
        db::Statement& statement =
            prepared(recordArchive_, "INSERT INTO archive(path, root, size, modified, entries, problems) "
                                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(path) DO UPDATE SET "
                                     "root = excluded.root, size = excluded.size, modified = excluded.modified, "
                                     "entries = excluded.entries, problems = excluded.problems");
        statement.bind(1, record.file.path)
            .bind(2, record.file.root)
            .bind(3, static_cast<std::int64_t>(record.file.size))
            .bind(4, record.file.modified)
            .bind(5, static_cast<std::int64_t>(record.rows))
            .bind(6, record.problems)
            .run();
    }

    // The new files whose fingerprint a gone or absent row has: each takes
    // the row whose path is most like its own (identical copies in
    // folders moved together keep their own rows), the others are new rows.
    void placeMovedFiles()
    {
        if (movedFiles_.empty())
            return;
        std::sort(movedFiles_.begin(), movedFiles_.end(),
                  [](const Pending& a, const Pending& b) { return a.file.path < b.file.path; });
        std::vector<Placed> files;
        for (const Pending& pending : movedFiles_)
            files.push_back({std::string(pending.file.path), pending.read.fingerprint});
        // Not the rows that a demo read meanwhile was found for by its path.
        std::vector<KnownRow*> rows;
        for (const auto& [fingerprint, candidates] : movable_)
            std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(rows),
                         [](const KnownRow* row) { return !row->seen; });
        std::sort(rows.begin(), rows.end(), [](const KnownRow* a, const KnownRow* b) { return a->path < b->path; });
        std::vector<Placed> placedRows;
        for (const KnownRow* row : rows)
            placedRows.push_back({std::string(row->path), std::string(row->fingerprint)});
        const std::vector<std::size_t> match = matchByFingerprint(files, placedRows);

        std::vector<std::int64_t> changed;
        std::vector<std::int64_t> removed;
        db::Transaction transaction(connection_);
        for (std::size_t i = 0; i < movedFiles_.size(); ++i) {
            const FoundFile& file = movedFiles_[i].file;
            const std::int64_t moved = match[i] == kNoMatch ? 0 : takeMoved(*rows[match[i]], file.path, removed);
            writeFile(moved, file, movedFiles_[i].read, changed);
        }
        for (const ArchiveRecord& record : waitingArchives_)
            writeRecord(record);
        transaction.commit();
        tellChanged(changed);
        if (!removed.empty())
            observer_.rowsRemoved(removed);
    }

    // The row's id, to be moved to `path`; 0 when it cannot be. A row another
    // sync has already put on that path is merged into it when it holds no
    // player data.
    std::int64_t takeMoved(const KnownRow& moved, std::string_view path, std::vector<std::int64_t>& removed)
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

    // The demo's row: `row` updated, or a new one when 0.
    void writeFile(std::int64_t row, const FoundFile& file, const DemoRead& read, std::vector<std::int64_t>& changed)
    {
        if (row != 0)
            update(row, file, read);
        else
            row = insert(file, read);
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

    void update(std::int64_t row, const FoundFile& file, const DemoRead& read)
    {
        db::Statement& statement =
            prepared(updateRow_, "UPDATE demo SET path = ?1, name = ?2, root = ?3, size = ?4, modified = ?5, "
                                 "version = ?6, mod = ?7, maps = ?8, fingerprint = ?9, unreadable = ?10, "
                                 "archive = ?11, entry = ?12, entryIndex = ?13, presence = 0 WHERE id = ?14");
        bindFile(statement, file, read);
        statement.bind(14, row).run();
    }

    std::int64_t insert(const FoundFile& file, const DemoRead& read)
    {
        // Another sync of the same catalogue may have added the path meanwhile;
        // when it could read the same file that this one could not, its row stays.
        db::Statement& statement = prepared(
            insertRow_, "INSERT INTO demo(path, name, root, size, modified, version, mod, maps, "
                        "fingerprint, unreadable, archive, entry, entryIndex) "
                        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
                        "ON CONFLICT(path) DO UPDATE SET name = excluded.name, root = excluded.root, "
                        "size = excluded.size, modified = excluded.modified, version = excluded.version, "
                        "mod = excluded.mod, maps = excluded.maps, fingerprint = excluded.fingerprint, "
                        "unreadable = excluded.unreadable, archive = excluded.archive, entry = excluded.entry, "
                        "entryIndex = excluded.entryIndex, presence = 0 "
                        "WHERE excluded.unreadable IS NULL OR demo.unreadable IS NOT NULL "
                        "OR demo.size <> excluded.size OR demo.modified <> excluded.modified");
        bindFile(statement, file, read);
        statement.run();
        db::Statement& id = prepared(idOfPath_, "SELECT id FROM demo WHERE path = ?");
        id.bind(1, file.path);
        const std::int64_t found = id.step() ? id.integer(0) : 0;
        id.reset();
        return found;
    }

    static void bindFile(db::Statement& statement, const FoundFile& file, const DemoRead& read)
    {
        statement.bind(1, file.path)
            .bind(2, file.name())
            .bind(3, file.root)
            .bind(4, static_cast<std::int64_t>(file.size))
            .bind(5, file.modified)
            .bind(6, read.scan.version)
            .bind(7, read.scan.mod)
            .bind(8, mapsText(read.scan.maps))
            .bind(9, read.fingerprint)
            .bind(11, file.inArchive ? file.inArchive->archive : std::string_view())
            .bind(12, file.inArchive ? file.inArchive->entry : std::string_view())
            .bind(13, static_cast<std::int64_t>(file.inArchive ? file.inArchive->entryIndex : 0));
        if (read.unreadable)
            statement.bind(10, read.reason);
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
        for (const KnownRow& row : knownRows_)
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

    // The records of archives the walk no longer met below a root that is
    // there: gone or moved, their rows went the way of gone files.
    void forgetArchivesNotMet(const std::set<std::string>& offlineRoots)
    {
        std::vector<std::string> forgotten;
        for (const auto& [path, read] : archives_)
            if (!read.met && !offlineRoots.count(read.root))
                forgotten.push_back(path);
        if (forgotten.empty())
            return;
        db::Transaction transaction(connection_);
        db::Statement forget(connection_, "DELETE FROM archive WHERE path = ?");
        for (const std::string& path : forgotten)
            forget.bind(1, path).run();
        transaction.commit();
    }

    void tellChanged(const std::vector<std::int64_t>& ids)
    {
        if (!ids.empty() && observer_.wantsRows())
            observer_.rowsChanged(impl_.rowsWithIds(ids));
    }

    Catalogue::Impl& impl_;
    sqlite3* connection_;
    SyncObserver& observer_;
    const std::atomic<bool>& cancel_;
    SyncResult result_;
    SyncProgress progress_;
    std::vector<Root> roots_;
    // Texts for the sync's length (on 100,000 demos a string each cost some
    // 10 MB of the allocations' own overhead).
    TextArena walkTexts_; // of the walk's files and the archives' entries
    TextArena rowTexts_;  // of knownRows_, read on a thread of their own
    std::deque<ArchivePlace> entryPlaces_;                    // of the demos inside archives read
    std::set<std::string, std::less<>> rootNames_;                       // of the rows
    std::deque<KnownRow> knownRows_;                          // as read, never moved
    RowsByPath known_{knownRows_};
    std::deque<Job> jobs_;
    std::vector<Job> newJobs_;                               // not yet given to the workers
    std::vector<std::int64_t> back_;                         // unchanged rows whose file is here again
    std::set<std::int64_t> gone_;                            // rows whose file the walk did not meet
    std::map<std::string, std::vector<KnownRow*>> movable_;  // by fingerprint
    std::vector<Pending> movedFiles_;                        // new demos that movable rows may be
    std::unordered_map<std::string, std::vector<KnownRow*>> rowsOfArchive_;
    std::map<std::string, ReadArchive, std::less<>> archives_;            // by path, as last read
    std::vector<ArchiveRecord> waitingArchives_;             // for movedFiles_ to be placed
    bool largeCache_ = false;
    std::unique_ptr<db::Statement> rowHere_;
    std::unique_ptr<db::Statement> updateRow_;
    std::unique_ptr<db::Statement> insertRow_;
    std::unique_ptr<db::Statement> idOfPath_;
    std::unique_ptr<db::Statement> keepUnreadable_;
    std::unique_ptr<db::Statement> recordArchive_;
};

// While a sync writes, a commit waits for the write-ahead log to be written,
// not for the disk to hold it: a killed sync still leaves a whole catalogue,
// and a power cut loses at most the last rows, which the next sync reads
// again. The player's own data is written with the full wait. The log is
// copied into the file after 64 MB instead of 4: each copy rewrote the
// index pages every batch touches, and waited for the disk (a first sync of
// 100,000 demos spent a quarter of its time there); the sync's end copies
// what is left. The page cache a sync may have made larger is made the
// default again.
class SyncWriting {
public:
    explicit SyncWriting(sqlite3* connection)
        : connection_(connection)
    {
        db::execute(connection_, "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 16384");
    }
    ~SyncWriting()
    {
        sqlite3_exec(connection_,
                     "PRAGMA synchronous = FULL; PRAGMA cache_size = -2000; PRAGMA wal_autocheckpoint = 1000; "
                     "PRAGMA wal_checkpoint(PASSIVE)",
                     nullptr, nullptr, nullptr);
    }
    SyncWriting(const SyncWriting&) = delete;
    SyncWriting& operator=(const SyncWriting&) = delete;

private:
    sqlite3* connection_;
};

} // namespace

std::vector<std::string> Catalogue::archiveProblems()
{
    std::vector<std::string> lines;
    impl_->lastError.clear();
    try {
        db::Statement statement(impl_->connection, "SELECT problems FROM archive WHERE problems <> '' ORDER BY path");
        while (statement.step())
            for (std::string& line : splitText(statement.text(0), '\n'))
                lines.push_back(std::move(line));
    } catch (const db::Error& error) {
        impl_->lastError = error.what();
    }
    return lines;
}

SyncResult Catalogue::sync(SyncObserver& observer, const std::atomic<bool>& cancel)
{
    impl_->lastError.clear();
    try {
        const SyncWriting writing(impl_->connection);
        SyncResult result = SyncRun(*impl_, observer, cancel).run();
        // What the walk, the readers and the rows of the catalogue took is
        // free once the run is over; a window open for hours keeps only its rows.
        platform::releaseFreedMemory();
        return result;
    } catch (const db::Error& error) {
        impl_->lastError = error.what();
        SyncResult result;
        result.cancelled = true;
        return result;
    }
}

} // namespace library
