// librarybench: the library engine's figures on a library of demo-like files,
// side by side with the read limit: every file read once into a reused
// buffer, on one and on two threads (and `cat` of the same files, which maps
// a fresh buffer for every file and so runs well below that limit on many
// small files). Prints figures; never fails on time.
//
//   librarybench [--archives] [--files N] [--max-kb K] [--folder DIR] [--keep]
//
// With --archives, the same kind of library packed into archives instead
// (ArchivesBench.cpp says what it measures).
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
#include "LibraryBench.h"

#include <BenchSupport.h>
#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace librarybench;

// The library's files and their total size.
struct Library {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};

// Each file is a window of a pool of random bytes, at its own place, with
// its markers written over it.
Library makeLibrary(const fs::path& root, std::size_t count, std::uint64_t maxKB)
{
    const DemoMaker maker(maxKB, DemoMaker::Bytes::PoolWindow);
    Library library;
    std::vector<char> content;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path file = root / maker.make(i, content);
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.string());
        library.files.push_back(platform::utf8Of(file));
        library.bytes += content.size();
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

} // namespace

int main(int argc, char** argv)
{
    try {
        std::size_t count = 10000;
        std::uint64_t maxKB = 3000;
        bool keep = false;
        bool archives = false;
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
            else if (argument == "--archives")
                archives = true;
            else {
                std::cout << "Usage: librarybench [--archives] [--files N] [--max-kb K] [--folder DIR] [--keep]\n";
                return argument == "--help" ? 0 : 2;
            }
        }
        if (archives)
            return archivesBench(count, maxKB, parent, keep);
        const fs::path folder = parent / ("librarybench-" + std::to_string(std::random_device{}()));
        const fs::path root = folder / "demos";
        Library library;
        const double making = bench::secondsOf([&] { library = makeLibrary(root, count, maxKB); });
        std::printf("%zu files, %.0f MB (100 KB to %llu KB each), made in %.1f s; MB/s = 10^6 bytes per second\n\n",
                    library.files.size(), static_cast<double>(library.bytes) / 1e6,
                    static_cast<unsigned long long>(maxKB), making);
        // The peak memory counts from here on, without the making of the files.
        resetPeakMemory();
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
            std::size_t unchangedFiles = 0;
            const double unchanged = syncAgain(catalogueFile, root, unchangedFiles);
            line("sync of the unchanged library", format("%.0f ms (%.0f files unchanged)", unchanged * 1000,
                                                         static_cast<double>(unchangedFiles)),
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
        peakMemoryLine();
        leave(folder, keep);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "librarybench: " << e.what() << '\n';
        return 1;
    }
}
