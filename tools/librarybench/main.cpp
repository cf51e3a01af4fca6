// librarybench: the library engine's figures on a library of demo-like files,
// side by side with the read limit: every file read once into a reused
// buffer, on one and on two threads (and `cat` of the same files, which maps
// a fresh buffer for every file and so runs well below that limit on many
// small files). Prints figures; never fails on time.
//
//   librarybench [--archives] [--files N] [--min-kb K] [--max-kb K] [--folder DIR] [--keep]
//
// With --archives, the same kind of library packed into archives instead
// (ArchivesBench.cpp says what it measures).
//
// Makes N files (10,000 by default) of random bytes, from --min-kb (100 by
// default) to --max-kb KB (3,000 by default; sizes spread evenly on a log
// scale, so small demos are the most common), each with a version, a mod and
// one or two map markers at random places, in folders per mod (small files,
// such as --min-kb 1 --max-kb 4, make a library of 100,000 demos fit on a
// small disk). Then measures:
//   - the first full sync (two worker threads) against the read limit (and
//     `cat`) of every file, with the files in the page cache, and again with
//     them dropped from it (where the system can drop one file's pages);
//   - a sync of the unchanged library, against `find -printf '%s %T@'` of
//     the same tree (what any walk that reads each file's size and time
//     costs);
//   - opening the catalogue until every row is in memory;
//   - a filter over every row (in memory, as the window filters), and the
//     catalogue's own query (read, filter and sort);
//   - the peak memory of this process, and apart that of the syncs and that
//     of every row in memory.
#include "LibraryBench.h"

#include <BenchSupport.h>
#include <DemoLibrary.h>
#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace librarybench;
using bench::DemoLibrary;

// `cat` of every file, its output thrown away; the time it took.
double catAll(const fs::path& list)
{
    return bench::secondsOfCommand("xargs -0 cat < \"" + list.string() + "\" > /dev/null");
}

// What any walk that reads the size and time of every file costs.
double findAll(const fs::path& root)
{
    return bench::secondsOfCommand("find \"" + root.string() + "\" -printf '%s %T@\\n' > /dev/null");
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::size_t count = 10000;
        std::uint64_t minKB = 100;
        std::uint64_t maxKB = 3000;
        bool keep = false;
        bool archives = false;
        fs::path parent = fs::temp_directory_path();
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--files" && i + 1 < argc)
                count = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
            else if (argument == "--min-kb" && i + 1 < argc)
                minKB = static_cast<std::uint64_t>(std::max(1, std::atoi(argv[++i])));
            else if (argument == "--max-kb" && i + 1 < argc)
                maxKB = static_cast<std::uint64_t>(std::max(1, std::atoi(argv[++i])));
            else if (argument == "--folder" && i + 1 < argc)
                parent = argv[++i];
            else if (argument == "--keep")
                keep = true;
            else if (argument == "--archives")
                archives = true;
            else {
                std::cout << "Usage: librarybench [--archives] [--files N] [--min-kb K] [--max-kb K] [--folder DIR] "
                             "[--keep]\n";
                return argument == "--help" ? 0 : 2;
            }
        }
        if (archives)
            return archivesBench(count, maxKB, parent, keep);
        const fs::path folder = parent / ("librarybench-" + std::to_string(std::random_device{}()));
        const fs::path root = folder / "demos";
        DemoLibrary library;
        const double making = bench::secondsOf([&] { library = bench::makeDemoLibrary(root, count, minKB * kKB, maxKB * kKB); });
        std::printf("%zu files, %.0f MB (%llu KB to %llu KB each), made in %.1f s; MB/s = 10^6 bytes per second; "
                    "load average %s\n\n",
                    library.files.size(), static_cast<double>(library.bytes) / 1e6,
                    static_cast<unsigned long long>(minKB), static_cast<unsigned long long>(std::max(minKB, maxKB)),
                    making, bench::loadAverage().c_str());
        // The peak memory counts from here on, without the making of the files.
        resetPeakMemory();
        const fs::path list = folder / "files.list";
        {
            std::ofstream out(list, std::ios::binary);
            for (std::size_t i = 0; i < library.files.size(); ++i)
                out << library.files[i] << '\0';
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
        bench::readAll(library, 2);
        const double readWarm1 = std::min(bench::readAll(library, 1), bench::readAll(library, 1));
        const double readWarm2 = std::min(bench::readAll(library, 2), bench::readAll(library, 2));
        const double catWarm = std::min(catAll(list), catAll(list));
        const double syncWarm = firstSync(catalogueFile, root, count);
        compare("warm", syncWarm, readWarm1, readWarm2, catWarm);

        // Cold: every file dropped from the page cache before each figure.
        if (bench::dropAll(library)) {
            const double readCold1 = bench::readAll(library, 1);
            bench::dropAll(library);
            const double readCold2 = bench::readAll(library, 2);
            bench::dropAll(library);
            const double catCold = catAll(list);
            bench::dropAll(library);
            const double syncCold = firstSync(catalogueFile, root, count);
            compare("cold", syncCold, readCold1, readCold2, catCold);
        } else {
            line("first full sync, page cache cold", "n/a (cannot drop the cache here)", "");
        }

        // The catalogue the last sync made, with every row.
        {
            std::size_t unchangedFiles = 0;
            double unchanged = 1e30;
            for (int run = 0; run < 3; ++run)
                unchanged = std::min(unchanged, syncAgain(catalogueFile, root, unchangedFiles));
            const double find = std::min({findAll(root), findAll(root), findAll(root)});
            line("sync of the unchanged library", format("%.0f ms (%.0f files unchanged)", unchanged * 1000,
                                                         static_cast<double>(unchangedFiles)),
                 "goal < 1000 ms");
            line("  find -printf '%s %T@' of the same tree", format("%.0f ms", find * 1000), "");
            line("  sync / find", format("%.2f", unchanged / find), "goal <= 1.5");
        }
        // The peak of the syncs, then that of the rows in memory, apart.
        const long syncPeak = bench::statusKilobytes("VmHWM");
        resetPeakMemory();
        library::RowStore rows;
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
                kept = 0;
                for (std::size_t i = 0; i < rows.size(); ++i)
                    kept += filter.matches(rows.view(i)) ? 1 : 0;
            }));
        line("filter \"valley version:1.4 mod:pigmod\" over the rows",
             format("%.1f ms (%.0f of %.0f rows kept)", inMemory * 1000, static_cast<double>(kept),
                    static_cast<double>(rows.size())),
             "goal < 20 ms");
        const long rowsPeak = bench::statusKilobytes("VmHWM");
        // The query makes its own rows: those above are no longer needed.
        rows = {};
        {
            auto catalogue = openCatalogue(catalogueFile, root);
            double query = 1e30;
            for (int run = 0; run < 5; ++run)
                query = std::min(query, bench::secondsOf([&] { catalogue->query(filter, library::Column::Name, true); }));
            line("  the catalogue's query (read, filter, sort by name)", format("%.1f ms", query * 1000), "");
        }
        const auto mebibytes = [](long kilobytes) {
            return kilobytes < 0 ? std::string("n/a") : format("%.1f MiB", static_cast<double>(kilobytes) / 1024.0);
        };
        line("peak memory of this process", mebibytes(std::max({syncPeak, rowsPeak, bench::statusKilobytes("VmHWM")})),
             "goal < 64 MiB");
        line("  during the syncs", mebibytes(syncPeak), "");
        line("  with every row in memory, filtered", mebibytes(rowsPeak), "");
        leave(folder, keep);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "librarybench: " << e.what() << '\n';
        return 1;
    }
}
