// ndminfo: what each demo holds (size, game version, mod, maps), for players
// with many demos, in files and inside archives. Uses the launcher's own
// scan.
#include "DemoScanner.h"
#include "DemoScannerReport.h"
#include "DemoScannerSearch.h"
#ifdef TORVANE_HAS_LIBRARY
#include "ArchiveReader.h"
#include "Catalogue.h"
#include "GamePaths.h"
#include "GameVersion.h"
#include "RowText.h"
#include <platform/Platform.h>
#include <platform/Utf8Path.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "Usage: ndminfo [--json] PATH...\n"
#ifdef TORVANE_HAS_LIBRARY
    "       ndminfo --catalogue [--json] [--progress] [--catalogue-file FILE] [--import FILE]\n"
#endif
    "Shows what Enemy Territory - QUAKE Wars demos hold: size, game version, mod, maps.\n"
    "Each file given is inspected; each folder given is searched, sub-folders\n"
    "included, for \"*.ndm\" files (letter case ignored).\n"
#ifdef TORVANE_HAS_LIBRARY
    "An archive (zip, 7z, rar, tar, plain or compressed with gzip, bzip2, xz or\n"
    "zstd) or a single compressed demo (.ndm.gz, .ndm.bz2, .ndm.xz, .ndm.zst),\n"
    "given or found in a folder by its name, is read in place: each \"*.ndm\"\n"
    "entry in it, at any depth, is one line, its PATH the archive, \" › \" and\n"
    "the entry's path inside it, its SIZE decompressed.\n"
#endif
    "\n"
    "Output, one line per demo:  PATH<TAB>SIZE<TAB>VERSION<TAB>MOD<TAB>MAPS\n"
    "(\"-\" where nothing was found).\n"
    "\n"
    "  --json   one JSON object per line instead (a demo inside an archive\n"
    "           also has \"archive\" and \"entry\")\n"
    "  --help   show this help\n"
#ifdef TORVANE_HAS_LIBRARY
    "\n"
    "With --catalogue, brings the launcher's library up to date with its root\n"
    "folders (by default the game's folder in your documents) and prints every\n"
    "demo it holds, with a sixth column: the demo's state (playable,\n"
    "other-version, no-version, unreadable, offline, absent). With --json, the\n"
    "objects also hold state, fingerprint, favourite, tags, note and modified.\n"
    "  --catalogue-file FILE  the catalogue to use instead of the launcher's own\n"
    "  --progress             report the sync's progress on stderr\n"
    "  --import FILE          first take the player's data (favourite, tags, note)\n"
    "                         from FILE: lines of --catalogue --json, or the\n"
    "                         library window's JSON export; what it did goes to\n"
    "                         stderr, and data whose demo is not found is kept\n"
    "                         for it (joined by fingerprint when a sync finds it)\n"
#endif
    "\n"
    "Exit status: 0 when every demo was read, 1 when one or more could not be\n"
    "(each is reported on stderr with the reason, and so is an archive that\n"
    "could not be read to its end or an archive inside an archive; with\n"
    "--catalogue, where those go to stderr too: when the\n"
    "catalogue could not be read or written, or the --import file could not be\n"
    "read), 2 for a wrong command line.\n";

bool hasDemoExtension(const fs::path& path)
{
    std::string extension = platform::utf8Of(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".ndm";
}

// One demo or archive to inspect, or a folder that could not be listed.
struct Job {
    std::string path;
    std::string error;    // set when the job is only an error to report
    bool archive = false; // named as an archive: read as one if its content is
    bool given = false;   // named on the command line, not found in a folder
};

// The "*.ndm" files below a folder, in name order, each folder's entries
// before those of the next. Links to folders are not followed, so the walk
// never goes round. Only the entries' types, which the listing gives, are
// looked at: no path is looked up again.
void collectFolder(const fs::path& folder, std::vector<Job>& jobs)
{
    std::error_code error;
    std::vector<std::pair<fs::path::string_type, fs::directory_entry>> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.emplace_back(it->path().filename().native(), *it);
    if (error) {
        const std::string name = platform::utf8Of(folder);
        jobs.push_back({name, "cannot list the folder \"" + name + "\": " + error.message()});
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, entry] : entries) {
        std::error_code ignored;
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            collectFolder(entry.path(), jobs);
        else if (entry.is_directory(ignored))
            continue;
        else if (hasDemoExtension(entry.path()))
            jobs.push_back({platform::utf8Of(entry.path()), {}});
#ifdef TORVANE_HAS_LIBRARY
        else if (library::isArchiveName(platform::utf8Of(entry.path().filename())))
            jobs.push_back({platform::utf8Of(entry.path()), {}, true});
#endif
    }
}

// A line for stdout, or a problem for stderr.
struct Printed {
    bool ok = false;
    std::string text;
};

// Counts the bytes a scan reads: the demo's size, without a second look-up
// of its path.
class ByteCount : public logic::ByteSink {
public:
    void add(const unsigned char*, std::size_t size) override { bytes += size; }
    std::uint64_t bytes = 0;
};

// What inspecting a job gave, in order.
struct Outcome {
    std::vector<Printed> lines;
};

// Inspects one demo; with `parts` above 1, a large demo is cut into parts
// scanned on threads of their own.
Outcome inspectFile(const std::string& path, bool json, std::size_t parts)
{
    try {
        ByteCount size;
        const logic::DemoScan scan =
            parts > 1 ? logic::scan::scanDemoInParts(path, parts, size.bytes) : logic::scanDemo(path, &size);
        return {{{true, json ? logic::demoReportJson(path, size.bytes, scan)
                             : logic::demoReportLine(path, size.bytes, scan)}}};
    } catch (const std::exception& e) {
        return {{{false, e.what()}}};
    }
}

#ifdef TORVANE_HAS_LIBRARY
// Each demo inside the archive, then what could not be read. A file whose
// content is no archive is inspected as a demo when it was named, and
// passed over when a folder's search found it.
Outcome inspectArchive(const Job& job, bool json, std::size_t parts)
{
    const library::ArchiveScan scan = library::scanArchive(job.path);
    if (scan.failure == library::ArchiveFailure::NotArchive)
        return job.given ? inspectFile(job.path, json, parts) : Outcome{};
    Outcome outcome;
    for (const library::ScannedEntry& scanned : scan.entries) {
        const std::string place = library::entryPlace(job.path, scanned.entry.path);
        const library::EntryScan& read = scanned.read;
        if (!read.unreadable.empty()) {
            outcome.lines.push_back({false, place + ": " + read.unreadable});
        } else if (json) {
            std::string line = logic::demoReportJson(place, read.bytes, read.scan);
            line.insert(line.size() - 1, library::archiveEntryJson(job.path, scanned.entry.path));
            outcome.lines.push_back({true, line});
        } else {
            outcome.lines.push_back({true, logic::demoReportLine(place, read.bytes, read.scan)});
        }
    }
    if (!scan.error.empty())
        outcome.lines.push_back({false, job.path + ": " + scan.error});
    return outcome;
}
#endif

Outcome inspect(const Job& job, bool json, std::size_t parts = 1)
{
    if (!job.error.empty())
        return {{{false, job.error}}};
#ifdef TORVANE_HAS_LIBRARY
    if (job.archive)
        return inspectArchive(job, json, parts);
#endif
    return inspectFile(job.path, json, parts);
}

// Prints outcomes in order: lines gather in one buffer written in large
// pieces, and an error goes to stderr after every line before it.
class Printer {
public:
    ~Printer() { flush(); }
    // Whether every line was a success.
    bool print(const Outcome& outcome)
    {
        bool allOk = true;
        for (const Printed& line : outcome.lines) {
            if (!line.ok) {
                flush();
                std::cerr << "ndminfo: " << line.text << '\n';
                allOk = false;
                continue;
            }
            buffer_ += line.text;
            buffer_ += '\n';
            if (buffer_.size() >= kFlushBytes)
                flush();
        }
        return allOk;
    }
    void flush()
    {
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        std::fflush(stdout);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kFlushBytes = 64 * 1024;
    std::string buffer_;
};

// As many threads as the processor runs at once (at least two, at most 16),
// as any tool that searches many files uses.
std::size_t inspectingThreads()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 16);
}

// Inspects the jobs on inspectingThreads(), this one and helpers, each
// taking blocks of consecutive jobs; this thread prints each block as soon
// as it and every block before it are done, so the lines keep the jobs'
// order and no thread ever waits for another but at the end. Returns
// whether every job succeeded.
bool inspectAll(const std::vector<Job>& jobs, bool json)
{
    const std::size_t threads = inspectingThreads();
    // One demo alone takes every thread, on parts of it.
    if (jobs.size() == 1)
        return Printer().print(inspect(jobs[0], json, threads));

    constexpr std::size_t kBlock = 16;
    const std::size_t blocks = (jobs.size() + kBlock - 1) / kBlock;
    std::vector<Outcome> outcomes(jobs.size());
    const auto done = std::make_unique<std::atomic<bool>[]>(blocks);
    std::atomic<std::size_t> next{0};
    // Inspects one block; false when none is left.
    const auto inspectBlock = [&] {
        const std::size_t block = next++;
        if (block >= blocks)
            return false;
        for (std::size_t i = block * kBlock; i < std::min(jobs.size(), (block + 1) * kBlock); ++i)
            outcomes[i] = inspect(jobs[i], json);
        done[block].store(true, std::memory_order_release);
        return true;
    };
    std::vector<std::thread> helpers;
    for (std::size_t n = std::min(threads, blocks) - 1; n > 0; --n)
        helpers.emplace_back([&] {
            while (inspectBlock()) {
            }
        });

    Printer printer;
    bool allOk = true;
    std::size_t printed = 0; // blocks printed
    const auto printDone = [&] {
        for (; printed < blocks && done[printed].load(std::memory_order_acquire); ++printed)
            for (std::size_t i = printed * kBlock; i < std::min(jobs.size(), (printed + 1) * kBlock); ++i) {
                allOk = printer.print(outcomes[i]) && allOk;
                outcomes[i] = Outcome();
            }
    };
    while (inspectBlock())
        printDone();
    for (std::thread& helper : helpers)
        helper.join();
    printDone();
    return allOk;
}

#ifdef TORVANE_HAS_LIBRARY
// Reports the sync's progress on stderr, one line per batch written.
class ProgressLines : public library::SyncObserver {
public:
    void progress(const library::SyncProgress& progress) override
    {
        std::cerr << "ndminfo: synced " << progress.filesDone << '/' << progress.filesTotal << " files, "
                  << progress.bytesDone << '/' << progress.bytesTotal << " bytes" << std::endl;
    }
};

// Syncs the catalogue with its roots and prints its rows, after taking the
// player's data of `importFile` when one is given.
int catalogue(std::string file, bool json, bool progress, const std::string& importFile)
{
    library::OpenOptions options;
    options.file = file.empty() ? library::defaultCatalogueFile() : file;
    const std::string documents = platform::documentsFolder();
    if (!documents.empty())
        options.defaultRoot = logic::gameUserFolder(documents);
    try {
        options.installedVersion = logic::ReadGameVersion();
    } catch (const std::exception&) {
        // A version that cannot be read is none: no demo is playable.
    }
    bool toldWaiting = false;
    options.waiting = [&toldWaiting](int) {
        if (!toldWaiting)
            std::cerr << "ndminfo: Bibliothèque occupée par un autre programme : attente…" << std::endl;
        toldWaiting = true;
        return true;
    };
    library::OpenReport report;
    const auto catalogue = library::Catalogue::open(options, report);
    for (const std::string& line : report.logLines)
        std::cerr << "ndminfo: " << line << '\n';
    if (!report.message.empty())
        std::cerr << "ndminfo: " << report.message << '\n';

    if (!importFile.empty()) {
        std::ifstream in(platform::fsPath(importFile), std::ios::binary);
        if (!in) {
            std::cerr << "ndminfo: cannot read the file to import " << importFile << '\n';
            return 1;
        }
        const library::ImportReport imported = catalogue->importJson(in);
        if (!catalogue->lastError().empty()) {
            std::cerr << "ndminfo: the catalogue " << options.file << " could not take the import: "
                      << catalogue->lastError() << '\n';
            return 1;
        }
        std::cerr << "ndminfo: " << library::importSummary(imported) << '\n';
    }

    ProgressLines progressLines;
    library::SyncObserver quiet;
    const std::atomic<bool> cancel{false};
    catalogue->sync(progress ? progressLines : quiet, cancel);
    if (!catalogue->lastError().empty()) {
        std::cerr << "ndminfo: the catalogue " << options.file << " could not be synced: " << catalogue->lastError()
                  << '\n';
        return 1;
    }
    for (const library::DemoRow& row : catalogue->rows()) {
        if (json) {
            std::cout << library::demoRowJson(row) << '\n';
        } else {
            logic::DemoScan scan;
            scan.version = row.version;
            scan.mod = row.mod;
            scan.maps = row.maps;
            std::cout << logic::demoReportLine(library::placeOf(row), row.size, scan) << '\t'
                      << library::stateKey(row.state) << '\n';
        }
    }
    std::cout.flush();
    for (const std::string& line : catalogue->archiveProblems())
        std::cerr << "ndminfo: " << line << '\n';
    // A catalogue kept in memory is lost with this run: its file could not be used.
    return catalogue->lastError().empty() && !report.inMemory ? 0 : 1;
}
#endif

int run(const std::vector<std::string>& arguments)
{
    bool json = false;
    bool optionsEnd = false;
    [[maybe_unused]] bool wholeCatalogue = false;
    [[maybe_unused]] bool progress = false;
    std::string catalogueFile;
    std::string importFile;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnd && argument == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (!optionsEnd && argument == "--json")
            json = true;
#ifdef TORVANE_HAS_LIBRARY
        else if (!optionsEnd && argument == "--catalogue")
            wholeCatalogue = true;
        else if (!optionsEnd && argument == "--progress")
            progress = true;
        else if (!optionsEnd && argument == "--catalogue-file" && i + 1 < arguments.size())
            catalogueFile = arguments[++i];
        else if (!optionsEnd && argument == "--import" && i + 1 < arguments.size())
            importFile = arguments[++i];
#endif
        else if (!optionsEnd && argument == "--")
            optionsEnd = true;
        else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
            std::cerr << "ndminfo: unknown option " << argument << "\n" << kUsage;
            return 2;
        } else
            paths.push_back(argument);
    }
#ifdef TORVANE_HAS_LIBRARY
    if (wholeCatalogue && paths.empty())
        return catalogue(catalogueFile, json, progress, importFile);
    if (wholeCatalogue || progress || !catalogueFile.empty() || !importFile.empty()) {
        std::cerr << "ndminfo: --catalogue takes no PATH; --progress, --catalogue-file and --import go with it\n"
                  << kUsage;
        return 2;
    }
#endif
    if (paths.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    std::vector<Job> jobs;
    for (const std::string& path : paths) {
        std::error_code ignored;
        if (fs::is_directory(platform::fsPath(path), ignored))
            collectFolder(platform::fsPath(path), jobs);
        else
#ifdef TORVANE_HAS_LIBRARY
            jobs.push_back({path, {}, library::isArchiveName(path), true});
#else
            jobs.push_back({path, {}});
#endif
    }
    return inspectAll(jobs, json) ? 0 : 1;
}

} // namespace

#ifdef _WIN32
// The wide entry point gives every path whatever the code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(platform::utf8Of(fs::path(argv[i])));
    return run(arguments);
}
#else
int main(int argc, char** argv)
{
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
