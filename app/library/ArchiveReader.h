// Demos kept in archives, read in place through libarchive: the entries of a
// zip, 7z, rar or tar archive (plain or compressed with gzip, bzip2, xz or
// zstd) and single compressed demos (.ndm.gz, .ndm.bz2, .ndm.xz, .ndm.zst),
// whatever the file's name says, as its content tells. An archive is read
// from its start to its end once, and an entry's bytes are handed on in
// pieces as they are decompressed: nothing is unpacked to disk but the one
// entry that extractEntry writes where its caller asks.
#pragma once

#include <DemoScanner.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// Past these an entry is taken for an archive bomb and refused while it is
// decompressed, before it is ever whole.
struct ArchiveLimits {
    // Bytes of one entry once decompressed.
    std::uint64_t maxEntryBytes = std::uint64_t{4} << 30;
    // Bytes decompressed so far in a pass, per byte read from the archive's
    // file so far.
    std::uint64_t maxRatio = 1000;
};

// An entry of an archive worth listing: a demo (a name ending in ".ndm"),
// or an archive inside the archive, which is listed but never read.
struct ArchiveEntry {
    // Its place among all the archive's entries, from 0: with the path, what
    // extractEntry finds it by.
    std::size_t index = 0;
    // Its name inside the archive as valid UTF-8, for display only: it may
    // hold "..", a drive letter or a leading separator, and is never used as
    // a path on disk.
    std::string path;
    // The last part of the path.
    std::string name;
    // Decompressed bytes, when the archive tells them before reading.
    std::optional<std::uint64_t> size;
    // Last write, seconds since 1970-01-01 UTC, when the archive keeps it.
    std::optional<std::int64_t> modified;
    // Why it is not read ("" when it can be): a link, a folder, an archive,
    // a password.
    std::string unreadable;
};

// Where a pass over an archive has got to.
struct ArchiveProgress {
    std::uint64_t archiveOffset = 0; // how far into the archive's file it has read
    std::uint64_t archiveSize = 0;   // of the archive's file
    std::uint64_t entryBytes = 0;    // of the entry being read, decompressed
    // Bytes read from the archive's file so far in the pass: its work done,
    // where the offset jumps (a zip's or a 7z's directory is read first, at
    // the file's end).
    std::uint64_t archiveRead = 0;
};

// Told how a pass goes, as it goes; false cancels it.
using ArchiveProgressFn = std::function<bool(const ArchiveProgress&)>;

// The reasons given to the player, in French.
namespace archivereason {
inline constexpr const char* kPassword = "archive protégée par mot de passe";
inline constexpr const char* kNestedArchive = "archive dans une archive : non lue";
inline constexpr const char* kLink = "lien dans l'archive : non suivi";
inline constexpr const char* kFolder = "dossier dans l'archive : pas une démo";
inline constexpr const char* kSpecial = "fichier spécial dans l'archive : non lu";
inline constexpr const char* kCancelled = "lecture annulée";
} // namespace archivereason

// What kept a pass from reading an archive to its end.
enum class ArchiveFailure {
    None,
    File,       // the file itself could not be opened (held by another program for a moment, say)
    NotArchive, // its content is of no format the reader knows, whatever its name says
    Content,    // something inside it: damage, a cut, a password, a bomb, a cancel
};

// Whether a file or entry name is that of an archive this reader opens, by
// its suffix (letter case ignored): what a walk opens to look for demos in,
// and what is listed, unread, inside an archive.
bool isArchiveName(std::string_view name);

// Whether a name is that of a demo (ends in ".ndm", letter case ignored).
bool isDemoName(std::string_view name);

// One pass over an archive, from its start to its end: next() moves from
// entry to entry, and read() streams the current entry's bytes, which can be
// read only while it is the current one.
class ArchiveReader {
public:
    explicit ArchiveReader(ArchiveLimits limits = {});
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the archive; false, with error(), when it cannot be opened or is
    // not an archive of a known format.
    bool open(const std::string& path);

    // Told of the pass's progress while it reads the archive's file and
    // while an entry's bytes are given out; false from it cancels the pass.
    void setProgress(ArchiveProgressFn progress);

    // The next entry worth listing; false at the end of the archive, or when
    // the rest of it cannot be read (error() then tells why).
    bool next(ArchiveEntry& entry);

    // Gives every decompressed byte of the current entry to `sink`, in
    // order, in pieces. "" when all were given; otherwise why the entry
    // cannot be read (the bytes given so far were not all of it).
    std::string read(logic::ByteSink& sink);

    // One line for the archive when it could not be opened or read to its
    // end ("" otherwise).
    const std::string& error() const;
    // What error() comes from.
    ArchiveFailure failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// What reading an entry gave: its scan and fingerprint, exactly those of a
// file of the same bytes on disk, or why it cannot be read.
struct EntryScan {
    logic::DemoScan scan;
    std::string fingerprint;
    std::string unreadable; // "" when it was read whole
    std::uint64_t bytes = 0; // decompressed bytes read
};

// Scans the reader's current entry and takes its fingerprint in one pass
// over its bytes.
EntryScan scanEntry(ArchiveReader& reader);

struct ScannedEntry {
    ArchiveEntry entry;
    EntryScan read; // empty scan and fingerprint when unreadable
};

struct ArchiveScan {
    std::vector<ScannedEntry> entries;
    std::string error; // as ArchiveReader::error()
    ArchiveFailure failure = ArchiveFailure::None;
};

// Every entry worth listing, each demo scanned, in one pass over the archive.
ArchiveScan scanArchive(const std::string& path, const ArchiveLimits& limits = {},
                        const ArchiveProgressFn& progress = {});

// Writes the demo `entry` of the archive (found by its index and path, as
// listed) to `target`, a file that must not exist yet: the bytes are
// streamed, and on any failure or cancel the partial file is removed. ""
// when the file was written whole; otherwise why it was not. The caller
// checks the free space first with the entry's size.
std::string extractEntry(const std::string& archive, const ArchiveEntry& entry, const std::string& target,
                         const ArchiveProgressFn& progress = {}, const ArchiveLimits& limits = {});

} // namespace library
