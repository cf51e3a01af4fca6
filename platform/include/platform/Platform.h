// What the launcher needs of the operating system. Each function has a Win32
// implementation (platform/win32) and a POSIX stand-in (platform/posix); the
// build picks one side. Text is UTF-8 on both sides.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- paths

// The separator used to join paths: '\\' on Windows, '/' elsewhere.
#ifdef _WIN32
inline constexpr char kSep = '\\';
#else
inline constexpr char kSep = '/';
#endif

// Full path of the running executable.
std::string executablePath();

// The folder part of a path, with its trailing separator ("" when none).
std::string extractFilePath(const std::string& path);

// The user's documents folder, without a trailing separator; "" when the
// system cannot give one.
std::string documentsFolder();

// The user's own configuration folder (%APPDATA%, $XDG_CONFIG_HOME or
// ~/.config), without a trailing separator.
std::string userConfigFolder();

// The user's own folder for local data (%LOCALAPPDATA%, $XDG_DATA_HOME or
// ~/.local/share), without a trailing separator; "" when the system cannot
// give one.
std::string localDataFolder();

// ---------------------------------------------------------------- text

// The valid UTF-8 sequence that begins at `at` in `text`: its length in
// bytes, with its code point in `codePoint`; 0 when the byte there begins
// none (a stray or cut sequence, an overlong form, a surrogate, a code point
// above U+10FFFF).
std::size_t utf8Sequence(std::string_view text, std::size_t at, char32_t& codePoint);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// ---------------------------------------------------------------- files
// On POSIX every path below is first resolved without regard to letter case
// for the parts that exist, so that "Base" names an existing "base" folder.

bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);

// Copies a file, replacing an existing target. The target is written beside
// itself first and then swapped in, so a failure never leaves it half-written.
// Fails when the target is read-only or its folder is missing, and when the
// source is not a regular file: a FIFO, socket or device is never opened.
bool copyFile(const std::string& source, const std::string& target);

bool deleteFile(const std::string& path);

// Whether any entry has this name: a file, a folder, or a link (even one whose
// target is missing).
bool entryExists(const std::string& path);

// When a file was last written, in seconds since 1970-01-01 UTC; -1 when
// there is no such file.
std::int64_t lastWriteSeconds(const std::string& path);

// A file's size and last write time, in nanoseconds since 1970-01-01 UTC as
// precisely as its file system keeps it: what tells that a file was written
// since it was last seen.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    auto operator<=>(const FileStamp&) const = default;
};

// The stamp of the file `path` names, links followed; none when it is missing.
std::optional<FileStamp> fileStamp(const std::string& path);

// Sets when a file was last written (seconds since 1970-01-01 UTC); false
// when it cannot be.
bool setLastWriteSeconds(const std::string& path, std::int64_t seconds);

// The system's text for the error of the last file call that failed on this
// thread ("" when it gave none).
std::string lastErrorText();

// Creates one folder; fails when it exists or its parent is missing.
bool createDirectory(const std::string& path);

// Creates every missing folder along the path.
bool forceDirectories(const std::string& path);

// File attribute bits, as the file system reports them.
enum Attribute : unsigned {
    ReadOnly = 1,
    Hidden = 2,
    SysFile = 4,
    VolumeId = 8,
    Directory = 16,
    Archive = 32,
    AnyFile = 63,
};

// The bits that keep an entry out of an enumeration asked for with
// `attributes`: hidden, system, volume label or directory not asked for.
// Entries with only read-only or archive bits always come.
constexpr unsigned excludedAttributes(unsigned attributes)
{
    return ~attributes & (Hidden | SysFile | VolumeId | Directory);
}

// Attribute bits of a path; -1 when it does not exist.
int fileAttributes(const std::string& path);

bool isReadOnly(const std::string& path);

// The bytes this user may still write on the disk that holds `folder` (an
// existing folder or file); none when the system cannot tell.
std::optional<std::uint64_t> freeDiskSpace(const std::string& folder);

// How a write that replaces a whole file ended.
enum class ReplaceResult {
    Replaced,
    ReadOnly, // the target is read-only: nothing was written
    Failed,   // the target is a folder, or a write, flush or rename failed
};

// Replaces the whole content of a file (creating it when missing) in one
// step: the bytes go to a temporary file beside the target, which then takes
// its place, so the target is always the old file or the new one. A link is
// followed and its final target replaced in that target's own folder; an
// existing target keeps its permissions (POSIX) or attributes (Windows); a
// read-only target is refused and stays whole. The folder must exist.
ReplaceResult replaceFile(const std::string& path, const std::string& content);

// How an exclusive creation ended.
enum class PublishResult {
    Published, // the file did not exist and now holds the content
    Exists,    // a file of that name was there already: it is left as it was
    Failed,    // the folder is missing, or a write, flush or link failed
};

// Creates a file with its whole content in one step, only if no file of that
// name exists: of several processes that publish at once, exactly one gets
// Published. The content is written and flushed to a temporary file beside
// the target first, so the file never exists half-written.
PublishResult publishNewFile(const std::string& path, const std::string& content);

// Every temporary file that the launcher writes beside a target (by
// replaceFile, publishNewFile and copyFile) has a name of this form, which no mask of the
// launcher matches: "~torvane-<process>-<start>-<n>.tmp". It names the
// process that writes it, so that a later run can tell an abandoned one.
std::string temporaryFileName();

// The mask that every such name matches.
inline constexpr const char* kTemporaryFileMask = "~torvane-*.tmp";

// Removes from `folder` (not its sub-folders) the temporary files whose
// writing process has ended: what a writer killed half-way left behind. Only
// plain files (no link) whose names have exactly the shape that
// temporaryFileName() gives are taken. Returns the paths removed.
std::vector<std::string> removeStaleTemporaryFiles(const std::string& folder);

// Which real file or folder a path names, whatever the links or the spelling
// that lead to it: the device and inode numbers (POSIX), the volume serial
// number and the file index (Windows). Two paths of one folder give equal
// identities; a walk tells by it that it has been somewhere before.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what `path` names, links followed; none when it does not
// exist or cannot be opened.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// How a rename ended.
enum class RenameResult {
    Renamed,
    Exists, // another file of that name is there already: nothing was done
    Failed, // the source is missing, or the system refused (its folder, rights)
};

// Gives a file, folder or link another name in the same volume, in one step,
// without ever replacing another entry (Exists: nothing was done). Fails when
// the new name's folder is missing; lastErrorText() then gives the system's
// reason (a name too long, a folder the user may not write in...). A change
// of letter case alone renames the entry itself.
RenameResult moveEntry(const std::string& from, const std::string& to);

// How a move to the recycle bin ended.
enum class TrashResult {
    Trashed, // the file is in the recycle bin (Windows) or the trash (freedesktop.org)
    NoTrash, // there is none for this file (another drive or file system): nothing was done
    Failed,  // the file is missing or could not be moved: nothing was done
};

// Moves a file to the system's recycle bin, where the player can take it
// back. Never deletes it for good: where no recycle bin takes it, NoTrash.
// POSIX: the freedesktop.org trash of $XDG_DATA_HOME (~/.local/share),
// Trash/files with its Trash/info/<name>.trashinfo, on the same file system
// as the file only.
TrashResult moveToTrash(const std::string& path);

// Size of the first entry matching the path (every attribute qualifies);
// 0 when nothing matches.
std::uint64_t firstMatchSize(const std::string& path);

// What an entry of a folder is.
enum class EntryKind {
    File,   // a regular file, or a link to one
    Folder, // a folder, or a link to one
    Other,  // neither: a FIFO, socket or device, or a link whose target is missing
};

struct DirEntry {
    std::string name;      // the long name, as the file system reports it
    unsigned attributes = 0;
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;    // bytes, for a file
    std::int64_t modified = 0; // last write, seconds since 1970-01-01 UTC
    // A symbolic link (POSIX and Windows) or a junction (Windows): its kind
    // is its target's.
    bool link = false;
};

// One enumeration of the entries of `folder` whose names match `mask`
// (wildcards '*' and '?', letter case ignored). An entry carrying hidden,
// system, volume label or directory that `attributes` does not include is
// skipped; entries with only read-only or archive bits always come.
class FolderEnumeration {
public:
    FolderEnumeration(const std::string& folder, const std::string& mask, unsigned attributes);
    ~FolderEnumeration();
    FolderEnumeration(const FolderEnumeration&) = delete;
    FolderEnumeration& operator=(const FolderEnumeration&) = delete;

    // The next entry; false at the end (or when the folder cannot be listed).
    bool next(DirEntry& entry);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Asks the system to forget the file's content it keeps in memory, so that
// the next read comes from the disk (for benchmarks). False when it cannot
// (Windows has no such call for one file).
bool dropCachedContent(const std::string& path);

// Whether `name` matches a wildcard mask, letter case ignored.
bool matchesMask(const std::string& name, const std::string& mask);

// A file opened for reading with sharing denied (on Windows), for the demo
// scan. Only regular files open.
class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False on failure, with the system's text for the error in `error`.
    bool open(const std::string& path, std::string& error);
    // Bytes read (0 at the end), as many as asked up to 1 GiB and fewer only
    // at the end of the file; -1 on a read error, with its text in `error`.
    long long read(void* buffer, std::size_t size, std::string& error);
    // As read, from a byte offset from the start, and without moving the
    // place where read goes on: several threads may read one file at once
    // so (on Windows their reads take turns, each read at an offset putting
    // the place back).
    long long readAt(std::uint64_t offset, void* buffer, std::size_t size, std::string& error);
    // Moves to a byte offset from the start; false on failure, with its text.
    bool seek(std::uint64_t offset, std::string& error);
    // The file's size in bytes; false on failure, with its text.
    bool size(std::uint64_t& bytes, std::string& error);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A new file written from its first byte to its last, such as a demo taken
// out of an archive: created only where no entry of that name exists (a
// file of any letter case, a folder, a link), and removed again unless it is
// kept, so that a failed or cancelled write leaves nothing behind.
class OutputFile {
public:
    OutputFile();
    // Removes the file unless it was kept.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when an entry of that name exists or the file cannot be created,
    // with the system's text for the error in `error`.
    bool create(const std::string& path, std::string& error);
    // Writes every byte; false on failure, with its text.
    bool write(const void* data, std::size_t size, std::string& error);
    // Closes the file and keeps it; false on failure (the file is removed),
    // with its text.
    bool keep(std::string& error);
    // Closes and removes the file.
    void discard();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------- registry
// Key paths use backslashes on every platform. On POSIX the registry is a
// text file in the user's configuration folder, replaced atomically on
// every write.

enum class RegistryRoot { ClassesRoot, LocalMachine };

// Raised by Registry::readString for a value that is not a string.
class RegistryTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The system's text for it: "Type de données incorrect pour 'Version'".
    static RegistryTypeError forValue(const std::string& valueName)
    {
        return RegistryTypeError("Type de données incorrect pour '" + valueName + "'");
    }
};

// Raised by Registry::writeString when the value cannot be written.
class RegistryWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Registry {
public:
    enum class Access { ReadOnly, ReadWrite };
    enum class View { Native, Wow64_32 };

    explicit Registry(RegistryRoot root, Access access = Access::ReadWrite,
                      View view = View::Native);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // A name without a leading backslash is taken below the open key (or the
    // root when none is open); "" opens the root itself. On failure the key
    // that was open stays open.
    bool openKey(const std::string& key, bool canCreate);
    void closeKey();
    // "" for a missing value or when no key is open; the text up to its first
    // NUL for a string value; RegistryTypeError for another type.
    std::string readString(const std::string& name);
    void writeString(const std::string& name, const std::string& value);
    // Deletes a key (relative as in openKey) with everything below it.
    bool deleteKey(const std::string& key);
    bool hasSubKeys();
    struct KeyInfo {
        unsigned values = 0;
        unsigned subKeys = 0;
    };
    KeyInfo keyInfo();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where the POSIX stand-in keeps its registry (empty on Windows).
std::string registryFilePath();

// ---------------------------------------------------------------- shell

// Opens a web page with the desktop's browser; the outcome is not reported.
void openUrl(const std::string& url);

// Shows a folder in the system's file browser (POSIX: xdg-open); the
// outcome is not reported.
void openFolder(const std::string& folder);

// Splits a parameter string as the Windows shell's CommandLineToArgvW splits
// the arguments after a program's name: blanks separate arguments, double
// quotes group and are removed, and backslashes before a quote and runs of
// quotes follow its rules.
std::vector<std::string> splitCommandLine(const std::string& parameters);

// Whether a top-level window of the given class exists (POSIX: X11 WM_CLASS;
// false without an X display).
bool windowOfClassExists(const std::string& className);

// Blocks the calling thread.
void sleepMilliseconds(unsigned milliseconds);

// ---------------------------------------------------------------- processes

// A process as the system knows it: its number and when it started, so that
// a later process that was given the same number is not taken for it.
struct ProcessIdentity {
    std::uint64_t id = 0;
    std::uint64_t startTime = 0; // in the system's own units; 0 = unknown

    bool operator==(const ProcessIdentity&) const = default;
};

ProcessIdentity currentProcess();

// Gives the system back the memory this process has freed but the C
// library's heap still holds, after a task that needed much of it for a
// moment (the heaps of threads that have ended keep theirs otherwise).
void releaseFreedMemory();

// The identity of a running process, by number (startTime 0 when the process
// does not exist or cannot be asked).
ProcessIdentity processWithId(std::uint64_t id);

// Whether that very process still runs (a process that has ended but is not
// yet reaped counts as ended). A known start time must match; with an
// unknown one, the number alone decides.
bool processIsRunning(const ProcessIdentity& process);

// A process that startProgram started, followed for as long as the object
// lives. The process itself outlives the object and the launcher.
class StartedProgram {
public:
    struct Impl;
    explicit StartedProgram(std::unique_ptr<Impl> impl);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Its number and start time ({0, 0} when the system gave no process,
    // as when the shell handed a document to a program already running).
    ProcessIdentity identity() const;
    // Whether it still runs. Once it has ended it is reaped (POSIX), so it
    // never stays a zombie of the launcher.
    bool isRunning();

private:
    std::unique_ptr<Impl> impl_;
};

// The shell's "open" on a program (or a document) with parameters (split as
// a Windows program splits its command line) and a working folder, shown
// normally. Gives back the process started; null when none could be.
std::unique_ptr<StartedProgram> startProgram(const std::string& program,
                                             const std::string& parameters,
                                             const std::string& workingFolder);

} // namespace platform
