#include "ArchiveReader.h"

#include "Fingerprint.h"

#include <DemoScannerSearch.h>
#include <platform/Platform.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace library {

namespace {

// The archives and compressions read, by the suffix of their names.
constexpr std::array kArchiveSuffixes{".zip", ".7z", ".rar", ".tar", ".tgz", ".tbz", ".tbz2",
                                      ".txz", ".tzst", ".gz", ".bz2", ".xz", ".zst"};
// The suffixes of a single compressed file, which its one entry is named
// without.
constexpr std::array kCompressionSuffixes{".gz", ".bz2", ".xz", ".zst"};
// The short names of a compressed tar.
constexpr std::array kCompressedTarSuffixes{".tgz", ".tbz", ".tbz2", ".txz", ".tzst"};

// Bytes asked of the archive's file at a time.
constexpr std::size_t kReadBlock = 64 * 1024;

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

// The text with every byte that begins no valid UTF-8 sequence shown as
// U+FFFD.
std::string validUtf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = platform::utf8Sequence(text, at, codePoint);
        if (length == 0) {
            platform::appendUtf8(valid, U'\uFFFD');
            ++at;
        } else {
            valid.append(text.substr(at, length));
            at += length;
        }
    }
    return valid;
}

// The last part of a name inside an archive, after either separator.
std::string lastPart(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The one entry of a single compressed file: the file's name without its
// compression suffix.
std::string singleEntryName(const std::string& archivePath)
{
    std::string name = lastPart(archivePath);
    for (const std::string_view suffix : kCompressionSuffixes)
        if (endsWithIgnoringCase(name, suffix) && name.size() > suffix.size()) {
            name.resize(name.size() - suffix.size());
            break;
        }
    return name;
}

bool isCompressedTarName(const std::string& path)
{
    return endsWithIgnoringCase(singleEntryName(path), ".tar")
        || std::any_of(kCompressedTarSuffixes.begin(), kCompressedTarSuffixes.end(),
                       [&](std::string_view suffix) { return endsWithIgnoringCase(path, suffix); });
}

std::string sizeInUnits(std::uint64_t bytes)
{
    constexpr std::array<std::pair<std::uint64_t, const char*>, 3> kUnits{{
        {std::uint64_t{1} << 30, " Gio"}, {std::uint64_t{1} << 20, " Mio"}, {std::uint64_t{1} << 10, " Kio"}}};
    for (const auto& [unit, name] : kUnits)
        if (bytes >= unit && bytes % unit == 0)
            return std::to_string(bytes / unit) + name;
    return std::to_string(bytes) + " octets";
}

std::string tooBigReason(const ArchiveLimits& limits)
{
    return "plus de " + sizeInUnits(limits.maxEntryBytes) + " une fois décompressée : refusée";
}

std::string libarchiveText(archive* reader)
{
    const char* text = archive_error_string(reader);
    return text ? validUtf8(text) : std::string();
}

std::string withDetail(std::string reason, const std::string& detail)
{
    return detail.empty() ? reason : reason + " : " + detail;
}

// Hands the bytes on to the marker search and the fingerprint together.
class ScanSink : public logic::ByteSink {
public:
    void add(const unsigned char* data, std::size_t size) override
    {
        search.add(data, size);
        fingerprint.add(data, size);
        bytes += size;
    }

    logic::scan::MarkerSearch search;
    FingerprintBuilder fingerprint;
    std::uint64_t bytes = 0;
};

// Writes the bytes to a new file, keeping the first write error.
class FileSink : public logic::ByteSink {
public:
    explicit FileSink(platform::OutputFile& file)
        : file_(file)
    {
    }
    void add(const unsigned char* data, std::size_t size) override
    {
        if (error.empty())
            file_.write(data, size, error);
    }

    std::string error;

private:
    platform::OutputFile& file_;
};

} // namespace

bool isDemoName(std::string_view name)
{
    return endsWithIgnoringCase(name, ".ndm");
}

bool isArchiveName(std::string_view name)
{
    return std::any_of(kArchiveSuffixes.begin(), kArchiveSuffixes.end(),
                       [&](std::string_view suffix) { return endsWithIgnoringCase(name, suffix); });
}

struct ArchiveReader::State {
    ArchiveLimits limits;
    ArchiveProgressFn progress;
    archive* reader = nullptr;
    std::string path;
    platform::InputFile file;
    std::uint64_t fileSize = 0;
    std::uint64_t position = 0;
    // How far into the file any read has reached: the bytes of the archive
    // seen, however often a seek goes back over them.
    std::uint64_t furthest = 0;
    std::vector<unsigned char> block = std::vector<unsigned char>(kReadBlock);
    std::size_t nextIndex = 0;
    std::uint64_t passBytes = 0;  // decompressed and given out in this pass
    std::uint64_t entryBytes = 0; // of the current entry
    bool cancelled = false;
    bool finished = false; // nothing more is read from the archive
    bool single = false;   // a single compressed file: one entry
    bool hasCurrent = false;
    bool skipping = false; // decompressing an entry only to move past it
    bool dataLeft = false; // the last header's bytes are not read yet
    std::string entryPath; // of the last header
    ArchiveEntry current;
    std::string error;
    ArchiveFailure failure = ArchiveFailure::None;
    std::uint64_t fileRead = 0; // bytes read from the file in this pass

    ~State()
    {
        if (reader)
            archive_read_free(reader);
    }

    bool report()
    {
        if (cancelled)
            return false;
        if (progress && !progress({position, fileSize, skipping ? 0 : entryBytes, fileRead}))
            cancelled = true;
        return !cancelled;
    }

    // Why giving `more` bytes of the current entry would be refused; "" when
    // it would not.
    std::string overLimit(std::uint64_t more) const
    {
        if (entryBytes + more > limits.maxEntryBytes)
            return tooBigReason(limits);
        const std::uint64_t given = passBytes + more;
        // given > ratio * furthest, without overflow.
        if (limits.maxRatio > 0 && given / limits.maxRatio + (given % limits.maxRatio != 0) > furthest)
            return "plus de " + std::to_string(limits.maxRatio)
                + " octets décompressés par octet lu : refusée (bombe d'archive ?)";
        return {};
    }

    // Ends the pass after a failure that leaves libarchive where nothing more
    // can be read.
    void stop(std::string line, ArchiveFailure kind = ArchiveFailure::Content)
    {
        finished = true;
        hasCurrent = false;
        if (error.empty()) {
            error = cancelled ? archivereason::kCancelled : std::move(line);
            failure = cancelled ? ArchiveFailure::Content : kind;
        }
    }

    // Whether moving past an entry's bytes decompresses them: in a
    // compressed stream (a tar.gz, a single compressed file) and in the
    // solid blocks of 7z and rar archives. In a zip archive, whose entries
    // are compressed one by one and found through its directory, and in a
    // plain tar, it is a seek.
    bool skipDecompresses() const
    {
        const int format = archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK;
        return single || archive_filter_code(reader, 0) != ARCHIVE_FILTER_NONE || format == ARCHIVE_FORMAT_7ZIP
            || format == ARCHIVE_FORMAT_RAR || format == ARCHIVE_FORMAT_RAR_V5;
    }

    // Decompresses the current entry's bytes and gives them to `sink` (when
    // there is one), within the limits. "" when all were given; otherwise
    // why the entry cannot be read.
    std::string stream(logic::ByteSink* sink)
    {
        dataLeft = false;
        // Zeros stand for the holes of a sparse entry.
        static const std::array<unsigned char, 4096> kZeros{};
        for (;;) {
            const void* data = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            const int result = archive_read_data_block(reader, &data, &size, &offset);
            if (result == ARCHIVE_EOF)
                return {};
            if (result != ARCHIVE_OK || offset < 0 || static_cast<std::uint64_t>(offset) < entryBytes) {
                const std::string detail = libarchiveText(reader);
                if (cancelled || result == ARCHIVE_FATAL)
                    stop(withDetail("archive endommagée ou tronquée", detail));
                return cancelled ? archivereason::kCancelled : withDetail("contenu illisible", detail);
            }
            const std::uint64_t hole = static_cast<std::uint64_t>(offset) - entryBytes;
            std::string refused = overLimit(hole + size);
            if (!refused.empty()) {
                // What a refused entry gave does not count against the
                // entries after it.
                passBytes -= entryBytes;
                if (skipDecompresses())
                    stop("lecture de l'archive arrêtée à « " + entryPath + " » : " + refused);
                return refused;
            }
            if (sink) {
                for (std::uint64_t left = hole; left > 0;) {
                    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kZeros.size()));
                    sink->add(kZeros.data(), piece);
                    left -= piece;
                }
                sink->add(static_cast<const unsigned char*>(data), size);
            }
            entryBytes += hole + size;
            passBytes += hole + size;
            if (!report()) {
                stop(archivereason::kCancelled);
                return archivereason::kCancelled;
            }
        }
    }

    static la_ssize_t readFile(archive* reader, void* data, const void** buffer)
    {
        State& state = *static_cast<State*>(data);
        if (!state.report()) {
            archive_set_error(reader, ECANCELED, "%s", archivereason::kCancelled);
            return -1;
        }
        std::string error;
        const long long got = state.file.read(state.block.data(), state.block.size(), error);
        if (got < 0) {
            archive_set_error(reader, EIO, "%s", error.c_str());
            return -1;
        }
        state.position += static_cast<std::uint64_t>(got);
        state.fileRead += static_cast<std::uint64_t>(got);
        state.furthest = std::max(state.furthest, state.position);
        *buffer = state.block.data();
        return got;
    }

    static la_int64_t seekFile(archive* reader, void* data, la_int64_t offset, int whence)
    {
        State& state = *static_cast<State*>(data);
        const auto base = static_cast<la_int64_t>(whence == SEEK_CUR ? state.position
                                                  : whence == SEEK_END ? state.fileSize
                                                                       : 0);
        const la_int64_t target = base + offset;
        std::string error;
        if (target < 0 || !state.file.seek(static_cast<std::uint64_t>(target), error)) {
            archive_set_error(reader, EIO, "%s", error.c_str());
            return ARCHIVE_FATAL;
        }
        state.position = static_cast<std::uint64_t>(target);
        return target;
    }

    static la_int64_t skipFile(archive* reader, void* data, la_int64_t request)
    {
        State& state = *static_cast<State*>(data);
        const auto left = static_cast<la_int64_t>(state.fileSize - std::min(state.position, state.fileSize));
        const la_int64_t skip = std::min(request, left);
        return seekFile(reader, data, skip, SEEK_CUR) < 0 ? ARCHIVE_FATAL : skip;
    }
};

ArchiveReader::ArchiveReader(ArchiveLimits limits)
    : state_(std::make_unique<State>())
{
    state_->limits = limits;
}

ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::setProgress(ArchiveProgressFn progress)
{
    state_->progress = std::move(progress);
}

const std::string& ArchiveReader::error() const
{
    return state_->error;
}

ArchiveFailure ArchiveReader::failure() const
{
    return state_->failure;
}

bool ArchiveReader::open(const std::string& path)
{
    State& state = *state_;
    state.path = path;
    std::string error;
    if (!state.file.open(path, error) || !state.file.size(state.fileSize, error)) {
        state.stop(withDetail("archive impossible à ouvrir", error), ArchiveFailure::File);
        return false;
    }
    state.reader = archive_read_new();
    if (!state.reader) {
        state.stop("archive impossible à ouvrir : mémoire insuffisante", ArchiveFailure::File);
        return false;
    }
    archive* reader = state.reader;
    // Each decompression through its library only: a filter that libarchive
    // would run as an outside program (ARCHIVE_WARN) is refused. No "raw"
    // bidder without a compression filter: any file would open as one.
    const bool supported = archive_read_support_filter_gzip(reader) == ARCHIVE_OK
        && archive_read_support_filter_bzip2(reader) == ARCHIVE_OK
        && archive_read_support_filter_xz(reader) == ARCHIVE_OK
        && archive_read_support_filter_zstd(reader) == ARCHIVE_OK
        && archive_read_support_format_zip(reader) == ARCHIVE_OK
        && archive_read_support_format_7zip(reader) == ARCHIVE_OK
        && archive_read_support_format_rar(reader) == ARCHIVE_OK
        && archive_read_support_format_rar5(reader) == ARCHIVE_OK
        && archive_read_support_format_tar(reader) == ARCHIVE_OK
        && archive_read_support_format_raw(reader) == ARCHIVE_OK;
    if (!supported) {
        state.stop(withDetail("lecture des archives indisponible", libarchiveText(reader)));
        return false;
    }
    archive_read_set_callback_data(reader, &state);
    archive_read_set_read_callback(reader, &State::readFile);
    archive_read_set_seek_callback(reader, &State::seekFile);
    archive_read_set_skip_callback(reader, &State::skipFile);
    if (archive_read_open1(reader) != ARCHIVE_OK) {
        // The raw format takes any byte: only an empty file has no format.
        state.stop(withDetail("archive illisible", libarchiveText(reader)),
                   state.fileSize == 0 ? ArchiveFailure::NotArchive : ArchiveFailure::Content);
        return false;
    }
    return true;
}

bool ArchiveReader::next(ArchiveEntry& entry)
{
    State& state = *state_;
    state.hasCurrent = false;
    while (!state.finished && state.reader) {
        // Where moving on decompresses what is left of the entry before,
        // it is decompressed here, within the limits, so that no bomb is
        // ever decompressed whole.
        if (state.dataLeft && state.skipDecompresses()) {
            state.skipping = true;
            state.stream(nullptr);
            state.skipping = false;
            if (state.finished)
                break;
        }
        state.dataLeft = false;
        archive_entry* header = nullptr;
        const int result = archive_read_next_header(state.reader, &header);
        if (result == ARCHIVE_EOF) {
            state.finished = true;
            break;
        }
        if (result < ARCHIVE_WARN || !header) {
            if (archive_read_has_encrypted_entries(state.reader) > 0)
                state.stop(archivereason::kPassword);
            else
                state.stop(withDetail("archive endommagée ou tronquée", libarchiveText(state.reader)));
            break;
        }
        const std::size_t index = state.nextIndex++;
        state.dataLeft = true;
        state.entryBytes = 0;
        // The raw format stands for a single compressed file; without a
        // compression filter under it, the file is no archive at all.
        const bool single = archive_format(state.reader) == ARCHIVE_FORMAT_RAW;
        if (single && archive_filter_code(state.reader, 0) == ARCHIVE_FILTER_NONE) {
            state.stop("format d'archive non reconnu", ArchiveFailure::NotArchive);
            break;
        }
        // A compressed tar whose first header cannot be read is taken for a
        // single compressed file: it is damaged.
        if (single && isCompressedTarName(state.path)) {
            state.stop("archive endommagée ou tronquée : aucun en-tête tar lisible");
            break;
        }
        // Its one entry is all there is: nothing more is decompressed to
        // look for another.
        state.single = single;
        if (single)
            state.finished = true;

        if (single) {
            state.entryPath = validUtf8(singleEntryName(state.path));
        } else {
            const char* utf8 = archive_entry_pathname_utf8(header);
            const char* raw = utf8 ? utf8 : archive_entry_pathname(header);
            state.entryPath = validUtf8(raw ? raw : "");
        }
        std::string name = state.entryPath;
        while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
            name.pop_back();
        name = lastPart(name);
        const bool demo = isDemoName(name);
        if (!demo && !isArchiveName(name))
            continue;

        ArchiveEntry found;
        found.index = index;
        found.path = state.entryPath;
        found.name = std::move(name);
        if (archive_entry_size_is_set(header) && !single)
            found.size = static_cast<std::uint64_t>(archive_entry_size(header));
        if (archive_entry_mtime_is_set(header))
            found.modified = archive_entry_mtime(header);
        const auto type = archive_entry_filetype(header);
        if (type == AE_IFDIR)
            found.unreadable = archivereason::kFolder;
        else if (type == AE_IFLNK || archive_entry_hardlink(header))
            found.unreadable = archivereason::kLink;
        else if (type != AE_IFREG)
            found.unreadable = archivereason::kSpecial;
        else if (archive_entry_is_encrypted(header))
            found.unreadable = archivereason::kPassword;
        else if (!demo)
            found.unreadable = archivereason::kNestedArchive;
        else if (found.size && *found.size > state.limits.maxEntryBytes)
            found.unreadable = tooBigReason(state.limits);
        state.current = found;
        state.hasCurrent = true;
        entry = std::move(found);
        return true;
    }
    return false;
}

std::string ArchiveReader::read(logic::ByteSink& sink)
{
    State& state = *state_;
    if (!state.hasCurrent || !state.dataLeft)
        return "aucune entrée en cours de lecture";
    state.hasCurrent = false;
    if (!state.current.unreadable.empty())
        return state.current.unreadable;
    return state.stream(&sink);
}

EntryScan scanEntry(ArchiveReader& reader)
{
    ScanSink sink;
    EntryScan result;
    result.unreadable = reader.read(sink);
    result.bytes = sink.bytes;
    if (result.unreadable.empty()) {
        result.scan = sink.search.result();
        result.fingerprint = sink.fingerprint.finish();
    }
    return result;
}

ArchiveScan scanArchive(const std::string& path, const ArchiveLimits& limits, const ArchiveProgressFn& progress)
{
    ArchiveReader reader(limits);
    reader.setProgress(progress);
    ArchiveScan result;
    if (reader.open(path)) {
        ArchiveEntry entry;
        while (reader.next(entry)) {
            EntryScan read = scanEntry(reader);
            result.entries.push_back({std::move(entry), std::move(read)});
        }
    }
    result.error = reader.error();
    result.failure = reader.failure();
    return result;
}

std::string extractEntry(const std::string& archive, const ArchiveEntry& entry, const std::string& target,
                         const ArchiveProgressFn& progress, const ArchiveLimits& limits)
{
    platform::OutputFile file;
    std::string error;
    if (!file.create(target, error))
        return platform::entryExists(target) ? "« " + target + " » existe déjà : rien n'est écrit"
                                             : withDetail("impossible de créer « " + target + " »", error);
    FileSink sink(file);
    ArchiveReader reader(limits);
    // A write error stops the pass as a cancel would.
    reader.setProgress([&](const ArchiveProgress& now) { return sink.error.empty() && (!progress || progress(now)); });
    if (!reader.open(archive))
        return reader.error();
    ArchiveEntry found;
    bool atEntry = false;
    while (!atEntry && reader.next(found) && found.index <= entry.index)
        atEntry = found.index == entry.index;
    if (!atEntry || found.path != entry.path)
        return reader.error().empty() ? "démo introuvable dans l'archive : elle a changé depuis sa lecture"
                                      : reader.error();
    const std::string reason = reader.read(sink);
    if (!sink.error.empty())
        return withDetail("écriture de « " + target + " » impossible", sink.error);
    if (!reason.empty())
        return reason;
    if (!file.keep(error))
        return withDetail("écriture de « " + target + " » impossible", error);
    return {};
}

} // namespace library
