// librarybench: the library engine's figures on a library of demo-like files,
// side by side with the read limit: every file read once into a reused
// buffer, on one and on two threads (and `cat` of the same files, which maps
// a fresh buffer for every file and so runs well below that limit on many
// small files). Prints figures; never fails on time.
//
//   librarybench [--files N] [--max-kb K] [--folder DIR] [--keep]
//
// Makes N files (10,000 by default) of random bytes, from 100 KB to K KB
// (3,000 by default; sizes spread evenly on a log scale, so small demos are
// the most common), each with a version, a mod and one or two map markers at
// random places, in folders per mod. Then measures:
//   - the first full sync (two worker threads) against the read limit (and
//     `cat`) of every file, with the files in the page cache, and again with
//     them dropped from it (where the system can drop one file's pages);
//   - a sync of the unchanged library;
//   - opening the catalogue until every row is in memory;
//   - a filter over every row (in memory, as the window filters), and the
//     catalogue's own query (read, filter and sort);
//   - the peak memory of this process.
#include "Catalogue.h"

#include <BenchSupport.h>
#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kKB = 1000;
constexpr std::size_t kPoolBytes = 8 * 1024 * 1024;

// The library's files and their total size.
struct Library {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};

// Each file is a window of a pool of random bytes, at its own place, with
// its markers written over it.
Library makeLibrary(const fs::path& root, std::size_t count, std::uint64_t maxKB)
{
    static const char* const kMods[] = {"base", "pigmod", "etqwpro", "competition"};
    static const char* const kVersions[] = {"ETQW 1.4", "ETQW 1.4", "ETQW 1.3", "ETQW 1.2", "ETQW 1.0"};
    static const char* const kMaps[] = {"maps/area22", "maps/ark",      "maps/canyon", "maps/island",
                                        "maps/outskirts", "maps/quarry", "maps/refinery", "maps/salvage",
                                        "maps/sewer",  "maps/valley",   "maps/volcano"};
    std::mt19937_64 random(17);
    std::vector<char> pool(kPoolBytes);
    for (std::size_t i = 0; i < pool.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(pool.data() + i, &word, 8);
    }
    Library library;
    std::vector<char> content;
    const double low = std::log(100.0 * kKB);
    const double high = std::log(static_cast<double>(std::max<std::uint64_t>(maxKB, 101) * kKB));
    for (std::size_t i = 0; i < count; ++i) {
        const auto size = static_cast<std::size_t>(
            std::exp(low + (high - low) * std::uniform_real_distribution<double>(0, 1)(random)));
        const std::size_t start = random() % (pool.size() - size);
        content.assign(pool.begin() + static_cast<std::ptrdiff_t>(start),
                       pool.begin() + static_cast<std::ptrdiff_t>(start + size));
        const char* mod = kMods[i % 4];
        std::vector<std::string> markers{kVersions[random() % 5], kMaps[random() % 11]};
        if (std::string(mod) != "base")
            markers.emplace_back(mod);
        if (random() % 3 == 0)
            markers.emplace_back(kMaps[random() % 11]);
        for (const std::string& marker : markers) {
            const std::size_t at = random() % (size - marker.size());
            std::memcpy(content.data() + at, marker.data(), marker.size());
        }
        const fs::path folder = root / mod / "demos" / ("lot" + std::to_string(i / 500));
        fs::create_directories(folder);
        const fs::path file = folder / ("demo" + std::to_string(i) + ".ndm");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.string());
        library.files.push_back(platform::utf8Of(file));
        library.bytes += size;
    }
    return library;
}

// `cat` of every file, its output thrown away; the time it took.
double catAll(const fs::path& list)
{
    const std::string command = "xargs -0 cat < \"" + list.string() + "\" > /dev/null";
    double seconds = 0;
    const int status = [&] {
        int result = 0;
        seconds = bench::secondsOf([&] { result = std::system(command.c_str()); });
        return result;
    }();
    if (status != 0)
        throw std::runtime_error("cat failed");
    return seconds;
}

// Every file read once, to its end, into one reused buffer per thread: what
// no sync can beat. The time it took.
double readAll(const Library& library, std::size_t threads)
{
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> failed{false};
    const auto read = [&] {
        std::vector<unsigned char> buffer(256 * 1024);
        std::string error;
        for (std::size_t i; (i = next++) < library.files.size();) {
            platform::InputFile file;
            if (!file.open(library.files[i], error)) {
                failed = true;
                return;
            }
            for (long long got; (got = file.read(buffer.data(), buffer.size(), error)) != 0;) {
                if (got < 0) {
                    failed = true;
                    return;
                }
                bytes += static_cast<std::uint64_t>(got);
            }
        }
    };
    const double seconds = bench::secondsOf([&] {
        std::vector<std::thread> workers;
        for (std::size_t t = 0; t < threads; ++t)
            workers.emplace_back(read);
        for (auto& worker : workers)
            worker.join();
    });
    if (failed || bytes != library.bytes)
        throw std::runtime_error("the read of every file failed");
    return seconds;
}

bool dropAll(const Library& library)
{
    bool all = true;
    for (const std::string& file : library.files)
        all = platform::dropCachedContent(file) && all;
    return all;
}

std::unique_ptr<library::Catalogue> openCatalogue(const fs::path& file, const fs::path& root)
{
    library::OpenOptions options;
    options.file = platform::utf8Of(file);
    options.defaultRoot = platform::utf8Of(root);
    options.installedVersion = "1.4";
    library::OpenReport report;
    return library::Catalogue::open(options, report);
}

// A whole sync into a fresh catalogue; its time.
double firstSync(const fs::path& catalogueFile, const fs::path& root, std::size_t expected)
{
    fs::remove(catalogueFile);
    auto catalogue = openCatalogue(catalogueFile, root);
    library::SyncObserver quiet;
    const std::atomic<bool> cancel{false};
    library::SyncResult result;
    const double seconds = bench::secondsOf([&] { result = catalogue->sync(quiet, cancel); });
    if (result.scanned != expected || !catalogue->lastError().empty())
        throw std::runtime_error("the sync read " + std::to_string(result.scanned) + " files of "
                                 + std::to_string(expected) + " " + catalogue->lastError());
    return seconds;
}

void line(const char* what, const std::string& figure, const char* goal)
{
    std::printf("%-52s %-28s %s\n", what, figure.c_str(), goal);
    std::fflush(stdout);
}

std::string format(const char* pattern, double a, double b = 0, double c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::size_t count = 10000;
        std::uint64_t maxKB = 3000;
        bool keep = false;
        fs::path parent = fs::temp_directory_path();
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--files" && i + 1 < argc)
                count = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
            else if (argument == "--max-kb" && i + 1 < argc)
                maxKB = static_cast<std::uint64_t>(std::max(101, std::atoi(argv[++i])));
            else if (argument == "--folder" && i + 1 < argc)
                parent = argv[++i];
            else if (argument == "--keep")
                keep = true;
            else {
                std::cout << "Usage: librarybench [--files N] [--max-kb K] [--folder DIR] [--keep]\n";
                return argument == "--help" ? 0 : 2;
            }
        }
        const fs::path folder = parent / ("librarybench-" + std::to_string(std::random_device{}()));
        const fs::path root = folder / "demos";
        Library library;
        const double making = bench::secondsOf([&] { library = makeLibrary(root, count, maxKB); });
        std::printf("%zu files, %.0f MB (100 KB to %llu KB each), made in %.1f s; MB/s = 10^6 bytes per second\n\n",
                    library.files.size(), static_cast<double>(library.bytes) / 1e6,
                    static_cast<unsigned long long>(maxKB), making);
        // The peak memory counts from here on, without the making of the files.
        std::ofstream("/proc/self/clear_refs") << "5";
        const fs::path list = folder / "files.list";
        {
            std::ofstream out(list, std::ios::binary);
            for (const std::string& file : library.files)
                out << file << '\0';
        }
        const double megabytes = static_cast<double>(library.bytes) / 1e6;
        const fs::path catalogueFile = folder / "bibliotheque.sqlite";

        // The sync against the read limit (one and two threads) and cat.
        const auto compare = [&](const char* heat, double sync, double oneThread, double twoThreads, double cat) {
            line((std::string("first full sync, page cache ") + heat + " (2 threads)").c_str(),
                 format("%.0f MB/s in %.2f s", megabytes / sync, sync), "");
            line("  read limit: each file once, reused buffer, 1 thread",
                 format("%.0f MB/s in %.2f s", megabytes / oneThread, oneThread), "");
            line("  read limit, 2 threads", format("%.0f MB/s in %.2f s", megabytes / twoThreads, twoThreads), "");
            line("  cat of the same files (a fresh buffer per file)", format("%.0f MB/s in %.2f s", megabytes / cat, cat),
                 "");
            line("  sync / read limit, 1 thread", format("%.2f", oneThread / sync), "");
            line("  sync / read limit, 2 threads", format("%.2f", twoThreads / sync),
                 std::string(heat) == "warm" ? "goal >= 0.5" : "goal >= 0.9");
            line("  sync / cat", format("%.2f", cat / sync), "");
        };

        // Warm: every file in the page cache.
        readAll(library, 2);
        const double readWarm1 = std::min(readAll(library, 1), readAll(library, 1));
        const double readWarm2 = std::min(readAll(library, 2), readAll(library, 2));
        const double catWarm = std::min(catAll(list), catAll(list));
        const double syncWarm = firstSync(catalogueFile, root, count);
        compare("warm", syncWarm, readWarm1, readWarm2, catWarm);

        // Cold: every file dropped from the page cache before each figure.
        if (dropAll(library)) {
            const double readCold1 = readAll(library, 1);
            dropAll(library);
            const double readCold2 = readAll(library, 2);
            dropAll(library);
            const double catCold = catAll(list);
            dropAll(library);
            const double syncCold = firstSync(catalogueFile, root, count);
            compare("cold", syncCold, readCold1, readCold2, catCold);
        } else {
            line("first full sync, page cache cold", "n/a (cannot drop the cache here)", "");
        }

        // The catalogue the last sync made, with every row.
        {
            auto catalogue = openCatalogue(catalogueFile, root);
            library::SyncObserver quiet;
            const std::atomic<bool> cancel{false};
            library::SyncResult result;
            const double unchanged = bench::secondsOf([&] { result = catalogue->sync(quiet, cancel); });
            line("sync of the unchanged library", format("%.0f ms (%.0f files unchanged)", unchanged * 1000,
                                                         static_cast<double>(result.unchanged)),
                 "goal < 1000 ms");
        }
        std::vector<library::DemoRow> rows;
        const double opening = bench::secondsOf([&] {
            auto catalogue = openCatalogue(catalogueFile, root);
            rows = catalogue->rows();
        });
        line("open the catalogue until every row is in memory",
             format("%.0f ms (%.0f rows)", opening * 1000, static_cast<double>(rows.size())), "goal < 300 ms");

        const library::Filter filter("valley version:1.4 mod:pigmod");
        std::size_t kept = 0;
        double inMemory = 1e30;
        for (int run = 0; run < 5; ++run)
            inMemory = std::min(inMemory, bench::secondsOf([&] {
                kept = static_cast<std::size_t>(
                    std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return filter.matches(row); }));
            }));
        line("filter \"valley version:1.4 mod:pigmod\" over the rows",
             format("%.1f ms (%.0f of %.0f rows kept)", inMemory * 1000, static_cast<double>(kept),
                    static_cast<double>(rows.size())),
             "goal < 20 ms");
        {
            auto catalogue = openCatalogue(catalogueFile, root);
            double query = 1e30;
            for (int run = 0; run < 5; ++run)
                query = std::min(query, bench::secondsOf([&] { catalogue->query(filter, library::Column::Name, true); }));
            line("  the catalogue's query (read, filter, sort by name)", format("%.1f ms", query * 1000), "");
        }
        const long peak = bench::statusKilobytes("VmHWM");
        line("peak memory of this process",
             peak < 0 ? std::string("n/a") : format("%.1f MiB", static_cast<double>(peak) / 1024.0),
             "goal < 64 MiB");
        if (!keep)
            fs::remove_all(folder);
        else
            std::printf("\nkept in %s\n", folder.string().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "librarybench: " << e.what() << '\n';
        return 1;
    }
}
