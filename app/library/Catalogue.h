// The catalogue of every demo below the player's root folders, kept in one
// SQLite file: what each demo holds (the launcher's own scan), where it is,
// whether it can be played, and what the player noted about it.
//
// A Catalogue is one connection to the file: use it from one thread at a
// time. Two Catalogue objects on the same file (two threads, or two
// launchers) may be used at once: the file is in WAL mode with a busy
// timeout. No call throws for a file the catalogue cannot read or write; the
// OpenReport says what happened instead.
#pragma once

#include "TextArena.h"

#include <atomic>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace library {

// Where the catalogue lives by default: the user's local data folder,
// "TorvaneDemoLauncher", "bibliotheque.sqlite".
std::string defaultCatalogueFile();

// Texts hashed and compared as views too, so that a set of them is asked
// without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// What the player can do with a demo now.
enum class DemoState {
    Playable,     // recorded with the installed game's version
    OtherVersion, // recorded with another version
    NoVersion,    // no version marker found
    Unreadable,   // could not be opened or read; DemoRow::reason says why
    Offline,      // its root folder is away (unplugged drive, share away)
    Absent,       // no longer where it was found
};

// The state's key in exports and in `ndminfo --catalogue --json`:
// "playable", "other-version", "no-version", "unreadable", "offline", "absent".
const char* stateKey(DemoState state);

// The catalogue's schema version, kept in the file's `PRAGMA user_version`.
inline constexpr int kSchemaVersion = 3;

struct DemoRow {
    std::int64_t id = 0;            // stable for the row's life
    // Whole path, UTF-8, the platform's separators. For a demo inside an
    // archive: the archive's path, the platform's separator and the entry's
    // path inside it, a key of the catalogue that names no file on disk.
    std::string path;
    std::string name;               // file name (an entry's: the last part of its path)
    // For a demo inside an archive ("" for a file on disk): the archive's
    // whole path, the entry's path inside it (display text, never a path on
    // disk) and the entry's place among the archive's entries, which
    // library::extractEntry finds it by with that path.
    std::string archive;
    std::string entry;
    std::size_t entryIndex = 0;
    std::string root;               // the root folder it lies below
    std::uint64_t size = 0;         // bytes
    std::int64_t modified = 0;      // seconds since 1970-01-01 UTC
    std::string version;            // the scan's version ("" none)
    std::string mod;                // the scan's mod ("" none)
    std::vector<std::size_t> maps;  // indices into logic::kMapMarkers
    std::string fingerprint;        // hex: size and a hash of the first and last 64 KiB
    DemoState state = DemoState::NoVersion;
    std::string reason;             // why Unreadable (the system's text)
    bool favourite = false;
    std::vector<std::string> tags;
    std::string note;

    // The maps' display names one after the other, as the main window shows them.
    std::string mapNames() const;
};

// A row's fields seen where they are kept, in a DemoRow or in a RowStore,
// without a copy: what the filter, the sort and the table read. A view into
// a RowStore holds until that store changes.
struct RowView {
    RowView() = default;
    RowView(const DemoRow& row); // NOLINT: any row may be read so
    DemoRow row() const;         // a copy of every field

    std::int64_t id = 0;
    std::string_view path;
    std::string_view name;
    std::string_view archive;
    std::string_view entry;
    std::size_t entryIndex = 0;
    std::string_view root;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::string_view version;
    std::string_view mod;
    std::span<const std::size_t> maps;
    std::string_view fingerprint;
    DemoState state = DemoState::NoVersion;
    std::string_view reason;
    bool favourite = false;
    std::span<const std::string> tags;
    std::string_view note;
};

// Many rows held compactly: a small record each, their texts side by side
// in large blocks that never move (the name a part of the path, a root,
// version or mod once for every row that shares it), and the fields few
// rows have (archive, entry, reason, tags, note) apart. A row is read as a
// RowView, or copied whole as a DemoRow; iterating the store gives copies.
class RowStore {
public:
    RowStore() = default;
    RowStore(const std::vector<DemoRow>& rows); // NOLINT: rows may be given as a vector

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void reserve(std::size_t rows) { rows_.reserve(rows); }
    void push_back(const RowView& row);
    // Puts `row` in place of the row at `at`.
    void set(std::size_t at, const RowView& row);
    RowView view(std::size_t at) const;
    DemoRow operator[](std::size_t at) const { return view(at).row(); }
    DemoRow at(std::size_t at) const;
    // The fields the table counts and indexes by, without making a view.
    std::int64_t id(std::size_t at) const { return rows_[at].id; }
    DemoState state(std::size_t at) const { return rows_[at].state; }
    std::uint64_t fileSize(std::size_t at) const { return rows_[at].size; }
    std::string_view fingerprint(std::size_t at) const { return text(rows_[at].fingerprint); }
    // Keeps the rows for which `gone` is false, in their order.
    void erase(const std::vector<bool>& gone);
    // Puts the row at order[i] at i; `order` is used up.
    void reorder(std::vector<std::size_t>& order);

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = DemoRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = DemoRow;
        const_iterator(const RowStore* store, std::size_t at) : store_(store), at_(at) {}
        DemoRow operator*() const { return (*store_)[at_]; }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
    private:
        const RowStore* store_;
        std::size_t at_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, rows_.size()}; }

private:
    // Where a text is in the blocks.
    struct Span {
        const char* at = nullptr;
        std::uint32_t size = 0;
    };
    struct Extra {
        std::string archive;
        std::string entry;
        std::size_t entryIndex = 0;
        std::string reason;
        std::vector<std::string> tags;
        std::string note;
    };
    struct Stored {
        std::int64_t id = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        Span path;
        Span name;
        Span fingerprint;
        std::uint32_t maps = 0;  // the first in maps_
        std::uint32_t root = 0;  // in shared_, as version and mod
        std::uint32_t version = 0;
        std::uint32_t mod = 0;
        std::uint32_t extra = 0; // in extras_, from 1; 0 none
        std::uint8_t mapCount = 0;
        DemoState state = DemoState::NoVersion;
        bool favourite = false;
    };

    std::string_view text(Span span) const { return {span.at ? span.at : "", span.size}; }
    Span add(std::string_view text);
    std::uint32_t shared(std::string_view text);
    Stored store(const RowView& row, std::uint32_t extra);
    // The bytes of the blocks and of maps_ that only this row reads.
    static std::size_t bytesOf(const Stored& row);
    // Makes the blocks and the maps anew when most of them are texts of
    // rows replaced or gone.
    void compactIfWasted();

    std::vector<Stored> rows_;
    TextArena texts_;
    std::vector<std::size_t> maps_;
    std::vector<Extra> extras_;
    std::vector<Span> shared_;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> sharedIndex_;
    std::size_t wasted_ = 0; // bytes of the blocks and of maps_ no row reads any more
};

// One row as a JSON object on one line: the keys of `ndminfo --json` (path,
// size, sizeText, version, mod, maps; same values) followed by state,
// fingerprint, favourite, tags, note and modified (UTC, "2026-12-17T18:30:00Z"),
// and for a demo inside an archive by archiveEntryJson's.
std::string demoRowJson(const DemoRow& row);

// The keys that a demo inside an archive adds to its JSON object, each
// after a comma: ,"archive":"…","entry":"…" (the archive's path, the entry's
// path inside it).
std::string archiveEntryJson(const std::string& archive, const std::string& entry);

struct Root {
    std::string path;
    bool online = true;      // the folder is there now
    bool isDefault = false;  // the game user folder, added on first open
};

struct OpenOptions {
    std::string file;              // the SQLite file; "" = in memory
    std::string defaultRoot;       // the game user folder as found at this start
    std::string installedVersion;  // decides Playable against OtherVersion
    // While another program holds the file (a second launcher's sync), the
    // open waits; after a few seconds this is called about once a second
    // with the seconds waited so far. Returning false stops the wait.
    std::function<bool(int secondsWaited)> waiting;
    // How long a read or a write after the open waits for another program
    // that holds the file, before it fails with SQLite's "database is locked".
    int busyTimeoutMilliseconds = 30000;
};

struct OpenReport {
    // One line each for the log: a damaged or newer file set aside (with its
    // new name), the catalogue rebuilt, data salvaged from a damaged file.
    std::vector<std::string> logLines;
    // Set when the player must be told: the file cannot be used (its folder
    // or the file cannot be written, it is no catalogue, it is no regular
    // file) and the catalogue is kept in memory for this session.
    std::string message;
    bool inMemory = false;
};

struct SyncProgress {
    std::size_t filesDone = 0;
    std::size_t filesTotal = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
};

// Told what a sync does as it goes; called on the thread that runs sync().
class SyncObserver {
public:
    virtual ~SyncObserver() = default;
    virtual void progress(const SyncProgress&) {}
    // Rows added or changed (new, rescanned, moved, gone, offline), as soon as
    // they are written; only to an observer that wants them, for whom the
    // sync reads them back.
    virtual bool wantsRows() const { return false; }
    virtual void rowsChanged(const std::vector<DemoRow>&) {}
    // Rows that no longer exist (their root was removed).
    virtual void rowsRemoved(const std::vector<std::int64_t>&) {}
};

struct SyncResult {
    bool cancelled = false;
    std::size_t scanned = 0;   // files and archive entries read by the scanner
    std::size_t unchanged = 0; // files (and entries of archives) whose size and time had not changed
    std::size_t archivesRead = 0; // archives opened and read (new or changed ones)
    std::size_t moved = 0;     // rows that followed their file elsewhere
    std::size_t gone = 0;      // rows marked absent
};

enum class Column { Favourite, Name, Folder, Version, Mod, Maps, Size, Date, State, Tags, Note };

// The state as the library shows it, in French: "jouable", "autre version",
// "version inconnue", "illisible", "hors ligne", "absent".
const char* stateName(DemoState state);

// The text as the filter compares it: small letters, without accents
// ("Équipe" gives "equipe", "Œuvre" "oeuvre").
std::string searchFolded(std::string_view text);

// A parsed filter: free words, each matched (letter case and accents
// ignored) against the name, maps, mod, tags, note, folder (below its root)
// and state, plus the terms version:, mod:, map:, tag:, dossier:, etat:,
// fav:oui|non and doublon:oui|non. Every word and term must match. The mod
// is the one the launcher shows (logic::modName): a demo without one is of
// mod "Base".
class Filter {
public:
    explicit Filter(std::string_view text = {});
    // Out of line: Term is complete only where the filter is made.
    ~Filter();
    Filter(const Filter&);
    Filter& operator=(const Filter&);
    Filter(Filter&&) noexcept;
    Filter& operator=(Filter&&) noexcept;
    bool matches(const RowView& row) const;
    bool empty() const;
    // Why a word that looks like a term is none ("« fav: » attend oui ou
    // non"); "" when every term was understood.
    const std::string& problem() const;
    // The fingerprints that more than one row present has, for doublon:.
    void setCopies(std::shared_ptr<const TextSet> fingerprintsWithCopies);

private:
    struct Term;
    std::vector<Term> terms_;
    std::string problem_;
    std::shared_ptr<const TextSet> copies_;
};

// Sorts rows by a column; rows that tie go in path order.
void sortRows(std::vector<DemoRow>& rows, Column column, bool ascending);
void sortRows(RowStore& rows, Column column, bool ascending);

// A number of rows and how many of them hold each kind of player data.
struct RowCount {
    std::size_t demos = 0;
    std::size_t favourites = 0;
    std::size_t tagged = 0;
    std::size_t noted = 0;
};

struct ImportReport {
    std::size_t read = 0;      // objects read
    std::size_t matched = 0;   // whose data went to a row
    std::size_t keptAside = 0; // no row for them yet: joined by fingerprint at the next sync
    std::size_t withoutData = 0; // no row for them, and no player data worth keeping
    std::vector<std::string> refused; // one line each: which object, and why
};

// The report in one French sentence, for a message or a terminal.
std::string importSummary(const ImportReport& report);

class Catalogue {
public:
    struct Impl; // the engine's own

    // Opens (or makes) the catalogue. Never fails: a damaged file, or one of a
    // newer schema, is set aside under a dated name and rebuilt; a folder that
    // cannot be written gives a catalogue in memory. The report says which.
    static std::unique_ptr<Catalogue> open(const OpenOptions& options, OpenReport& report);
    ~Catalogue();

    // Every row as stored, without touching the demos.
    RowStore rows();
    RowStore query(const Filter& filter, Column column, bool ascending);
    // The other rows with the same fingerprint (absent ones left out).
    std::vector<DemoRow> duplicatesOf(std::int64_t id);

    std::vector<Root> roots();
    bool addRoot(const std::string& path);
    // What removing the root would take with it: the rows that no other
    // root covers, and their player data.
    RowCount rootRemoval(const std::string& path);
    // Forgets the root and the rows no other root covers; a row that another
    // root covers stays, below that root. The default root is refused.
    bool removeRoot(const std::string& path);

    // Walks the roots and brings the rows up to date: only new files and files
    // whose size or time changed are scanned, on two worker threads. Blocks
    // until done or cancelled; run it off the window's thread.
    //
    // Archives below a root (isArchiveName, then their content) are read
    // there too, whole, when they are new or their size or time changed: each
    // demo inside one is a row. An archive that cannot be read at all gives
    // no row; the rows it had stay, unreadable with the reason, and so do
    // those of entries after a damage that stopped the reading.
    SyncResult sync(SyncObserver& observer, const std::atomic<bool>& cancel);

    // What the last sync of each archive could not read: an archive that
    // could not be opened or read to its end, an archive inside an archive.
    // One line each for the log, in path order ("…/tournoi.zip : archive
    // endommagée ou tronquée : …").
    std::vector<std::string> archiveProblems();

    // The player's data, each call written in its own transaction at once.
    // False when it could not be written: nothing changed, lastError says why.
    bool setFavourite(const std::vector<std::int64_t>& ids, bool favourite);
    bool setTags(const std::vector<std::int64_t>& ids, const std::vector<std::string>& tags);
    bool addTag(const std::vector<std::int64_t>& ids, const std::string& tag);
    bool removeTag(const std::vector<std::int64_t>& ids, const std::string& tag);
    bool setNote(const std::vector<std::int64_t>& ids, const std::string& note);

    // The launcher renamed or deleted (trashed) a demo: the row follows it,
    // keeping the player's data. A deleted demo's row stays, absent, while it
    // holds player data, so that the demo's return takes it back.
    bool fileRenamed(std::int64_t id, const std::string& newPath);
    bool fileDeleted(std::int64_t id);

    // The absent rows and their player data; purging removes them.
    RowCount absentRows();
    bool purgeAbsent();

    // The whole catalogue as JSON, one object per demo per line (demoRowJson),
    // in path order. An import reads such lines, or one JSON array of such
    // objects (the window's export), and carries only the player's data: to
    // the row with the same path, or else by fingerprint (see ImportReport),
    // added to the row's (a favourite set, tags joined, a note replacing its
    // note); it makes no row.
    void exportJson(std::ostream& out);
    ImportReport importJson(std::istream& in);

    // The last database error of a call on this catalogue ("" none): a call
    // that cannot read or write the file leaves things as they were and says
    // why here instead of throwing.
    const std::string& lastError() const;

private:
    explicit Catalogue(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace library
