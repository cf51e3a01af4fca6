// scanbench: the demo scan's throughput against a plain read of the same file
// with the same buffer size, the search alone on a chunk in the cache, and the
// peak memory of a process that scans. With --many, the whole ndminfo
// process against ripgrep with the same markers and against the read limit.
// Prints figures; never fails on time.
//
//   scanbench [--big] [--runs N] [--chunk KiB] [--folder DIR] [--keep]
//   scanbench --many N [--min-kb K] [--max-kb K] [--runs N] [--ndminfo PROGRAM] [--folder DIR] [--keep]
//
// Files of 16 MiB and 256 MiB (and, with --big, 2 GiB and a bit) of random
// bytes with every marker planted, across chunk edges and on the last bytes,
// are made in a temporary folder. Each figure is the best of N runs on the
// file in the page cache.
//
// --many makes N demo-like files (100 to 400 KB by default) and one of 1 GiB,
// and times `ndminfo DIR` and `rg -a -F -c -f MARKERS DIR` (ripgrep, counting
// the lines that hold any marker, as a plain text search would) over the
// files and over the big one, page cache warm (best of N runs) and cold (each
// file's pages dropped before each run), beside every file read once into a
// reused buffer on one and on two threads.
#include "DemoScanner.h"
#include "DemoScannerSearch.h"

#include <BenchSupport.h>
#include <DemoLibrary.h>
#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using logic::scan::Kernel;

constexpr std::uint64_t kMiB = 1024 * 1024;

struct Plant {
    std::uint64_t offset;
    std::string text;
};

std::vector<std::string> allMarkers()
{
    std::vector<std::string> markers;
    for (const auto& m : logic::kModMarkers)
        markers.emplace_back(m.marker);
    for (const auto& m : logic::kVersionMarkers)
        markers.emplace_back(m.marker);
    for (const auto& m : logic::kMapMarkers)
        markers.emplace_back(m.marker);
    return markers;
}

// Every marker but the last across a chunk edge of its own (cut at a
// different place each), spread over the file; the last marker on the file's
// last bytes.
std::vector<Plant> plantsFor(std::uint64_t size, std::uint64_t chunk)
{
    const auto markers = allMarkers();
    const std::uint64_t stride = size / chunk / markers.size();
    if (stride == 0)
        throw std::runtime_error("the chunks are too long for a file of " + std::to_string(size) + " bytes");
    std::vector<Plant> plants;
    for (std::size_t i = 0; i + 1 < markers.size(); ++i) {
        const std::uint64_t edge = chunk * (1 + i * stride);
        const std::uint64_t cut = 1 + i % (markers[i].size() - 1);
        plants.push_back({edge - cut, markers[i]});
    }
    plants.push_back({size - markers.back().size(), markers.back()});
    return plants;
}

void makeDemoFile(const fs::path& path, std::uint64_t size, std::size_t chunk)
{
    const auto plants = plantsFor(size, chunk);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(size);
    std::vector<std::uint64_t> words(kMiB / 8);
    for (std::uint64_t start = 0; start < size; start += kMiB) {
        for (auto& word : words)
            word = random();
        auto* block = reinterpret_cast<char*>(words.data());
        const std::uint64_t length = std::min(kMiB, size - start);
        for (const Plant& plant : plants) {
            const std::uint64_t from = std::max(plant.offset, start);
            const std::uint64_t to = std::min(plant.offset + plant.text.size(), start + length);
            if (from < to)
                std::memcpy(block + (from - start), plant.text.data() + (from - plant.offset), to - from);
        }
        out.write(block, static_cast<std::streamsize>(length));
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// A plain sequential read of the whole file in chunks of the scan's size.
std::uint64_t plainRead(const std::string& path, std::size_t chunk)
{
    platform::InputFile file;
    std::string error;
    if (!file.open(path, error))
        throw std::runtime_error(error);
    std::vector<unsigned char> buffer(chunk);
    std::uint64_t total = 0;
    for (long long got; (got = file.read(buffer.data(), buffer.size(), error)) > 0;)
        total += static_cast<std::uint64_t>(got);
    return total;
}

// The kernel alone: best throughput, in MB/s, of searching one chunk of
// random bytes, already in the cache, over and over (1 GB in all per run).
double searchInCache(Kernel kernel, std::size_t chunk, int runs)
{
    std::mt19937_64 random(chunk);
    std::vector<unsigned char> buffer(chunk);
    for (auto& byte : buffer)
        byte = static_cast<unsigned char>(random());
    const std::size_t repeats = std::max<std::size_t>(1, 1'000'000'000 / chunk);
    logic::scan::MarkerSet found = 0;
    double best = 1e30;
    for (int run = 0; run < runs; ++run)
        best = std::min(best, bench::secondsOf([&] {
            for (std::size_t i = 0; i < repeats; ++i)
                found |= logic::scan::findMarkers(kernel, buffer.data(), buffer.size());
        }));
    if (found == ~logic::scan::MarkerSet{0}) // keeps the searches from being optimised away
        std::printf("(every marker in random bytes)\n");
    return static_cast<double>(repeats * chunk) / best / 1e6;
}

// Child mode: scan the file and print the peak resident set, in kB, before
// and after.
int measurePeak(const std::string& path)
{
    const long before = bench::statusKilobytes("VmHWM");
    const logic::DemoScan scan = logic::scanDemo(path);
    std::cout << before << ' ' << bench::statusKilobytes("VmHWM") << ' ' << scan.maps.size() << '\n';
    return 0;
}

// Peak resident set of a fresh process that scans the file, in MiB.
std::string peakOfScanningProcess(const fs::path& self, const fs::path& file, const fs::path& folder)
{
    const fs::path report = folder / "peak.txt";
    const std::string command = "\"" + self.string() + "\" --measure-peak \"" + file.string() + "\" > \""
                                + report.string() + "\"";
    long before = -1;
    long after = -1;
    if (std::system(command.c_str()) == 0)
        std::ifstream(report) >> before >> after;
    if (after < 0)
        return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MiB (%.1f at start)", after / 1024.0, before / 1024.0);
    return text;
}

// A shell word for a path of ours.
std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// The time a run took, and the processor time it used (its own, or its
// children's): on a loaded machine, the second tells the work apart from the
// wait for a processor.
struct Timing {
    double seconds = 1e30;
    double processor = 1e30;
};

// The best of `runs` runs of `action` (each the shortest of its kind), each
// after `before` (which drops the files from the page cache for a cold figure).
Timing bestOf(int runs, const std::function<void()>& action, const std::function<void()>& before)
{
    Timing best;
    for (int run = 0; run < runs; ++run) {
        before();
        const double processorBefore = bench::processorSeconds();
        best.seconds = std::min(best.seconds, bench::secondsOf(action));
        best.processor = std::min(best.processor, bench::processorSeconds() - processorBefore);
    }
    return best;
}

// The many files' and the big file's figures: ndminfo, ripgrep and the read
// limit side by side, warm and cold.
int compareWithRipgrep(const fs::path& folder, std::size_t count, std::uint64_t minKB, std::uint64_t maxKB, int runs,
                       const fs::path& ndminfo)
{
    const fs::path markers = folder / "markers.txt";
    {
        std::ofstream out(markers, std::ios::binary);
        for (const std::string& marker : allMarkers())
            out << marker << '\n';
    }
    const bool haveRipgrep = std::system("command -v rg > /dev/null 2>&1") == 0;
    if (!haveRipgrep)
        std::printf("rg (ripgrep) is not installed: its columns are left out (tools/install-deps.sh installs it)\n");
    std::printf("ndminfo: %s; best of %d runs warm, one run cold; MB/s = 10^6 bytes per second;\n"
                "ratios: the other's time over ndminfo's (above 1: ndminfo is faster); load average %s\n",
                ndminfo.c_str(), runs, bench::loadAverage().c_str());

    const fs::path root = folder / "demos";
    const fs::path big = folder / "big" / "demo-1GiB.ndm";
    bench::DemoLibrary many;
    double making = bench::secondsOf([&] { many = bench::makeDemoLibrary(root, count, minKB * 1000, maxKB * 1000); });
    fs::create_directories(big.parent_path());
    making += bench::secondsOf([&] { makeDemoFile(big, 1024 * kMiB, logic::scan::kDefaultChunkSize); });
    bench::DemoLibrary one;
    one.files.push_back(platform::utf8Of(big));
    one.bytes = 1024 * kMiB;
    std::printf("made %zu files of %llu to %llu KB (%.0f MB in all) and one of 1 GiB in %.1f s\n\n", count,
                static_cast<unsigned long long>(minKB), static_cast<unsigned long long>(std::max(minKB, maxKB)),
                static_cast<double>(many.bytes) / 1e6, making);

    const auto compare = [&](const char* what, const bench::DemoLibrary& files, const fs::path& target) {
        const std::string ndminfoCommand = quoted(ndminfo) + " " + quoted(target) + " > /dev/null";
        const std::string rgCommand = "rg -a -F -c -f " + quoted(markers) + " " + quoted(target) + " > /dev/null";
        std::printf("%s, %.0f MB\n", what, static_cast<double>(files.bytes) / 1e6);
        std::printf("  %-38s %36s %36s\n", "", "page cache warm", "cold");
        // Where one file's pages cannot be dropped, the cold figures are warm ones.
        const bool cold = bench::dropAll(files);
        const auto drop = [&] { bench::dropAll(files); };
        const auto nothing = [] {};
        bench::readAll(files, 2);
        // Warm: the best of the runs, each on the files in the page cache;
        // cold: one run after every file was dropped from it.
        struct Figure {
            Timing warm;
            Timing cold;
        };
        const auto figureOf = [&](const std::function<void()>& action) {
            return Figure{bestOf(runs, action, nothing), bestOf(1, action, drop)};
        };
        const auto command = [](const std::string& line) { return [line] { bench::secondsOfCommand(line); }; };
        const Figure read1 = figureOf([&] { bench::readAll(files, 1); });
        const Figure read2 = figureOf([&] { bench::readAll(files, 2); });
        const Figure scan = figureOf(command(ndminfoCommand));
        const Figure rg = haveRipgrep ? figureOf(command(rgCommand)) : Figure{};
        const double megabytes = static_cast<double>(files.bytes) / 1e6;
        const auto row = [&](const char* name, const Figure& figure) {
            const auto cell = [&](const Timing& timing) {
                char text[64];
                std::snprintf(text, sizeof text, "%.0f MB/s in %.2f s (CPU %.2f s)", megabytes / timing.seconds,
                              timing.seconds, timing.processor);
                return std::string(text);
            };
            std::printf("  %-38s %36s %36s\n", name, cell(figure.warm).c_str(),
                        cold ? cell(figure.cold).c_str() : "n/a");
        };
        const auto ratio = [&](const char* name, const Figure& reference, const char* goal) {
            const auto cell = [&](const Timing& ours, const Timing& theirs) {
                char text[64];
                std::snprintf(text, sizeof text, "%.2f (CPU %.2f)", theirs.seconds / ours.seconds,
                              theirs.processor / ours.processor);
                return std::string(text);
            };
            std::printf("  %-38s %36s %36s   %s\n", name, cell(scan.warm, reference.warm).c_str(),
                        cold ? cell(scan.cold, reference.cold).c_str() : "n/a", goal);
        };
        row("read limit: each file once, 1 thread", read1);
        row("read limit, 2 threads", read2);
        row("ndminfo", scan);
        if (haveRipgrep)
            row("rg -a -F -c -f markers", rg);
        ratio("ndminfo / read limit, 1 thread", read1, files.files.size() == 1 ? "goal >= 0.85" : "");
        ratio("ndminfo / read limit, 2 threads", read2, "");
        if (haveRipgrep)
            ratio("ndminfo / rg", rg, "goal >= 1");
        std::printf("\n");
        std::fflush(stdout);
    };
    compare((std::to_string(count) + " demos").c_str(), many, root);
    compare("one demo of 1 GiB", one, big);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::string(argv[1]) == "--measure-peak")
            return measurePeak(argv[2]);

        std::size_t many = 0;
        std::uint64_t minKB = 100;
        std::uint64_t maxKB = 400;
        fs::path ndminfo = TORVANE_NDMINFO_PROGRAM;
        bool big = false;
        bool keep = false;
        int runs = 5;
        std::size_t chunk = logic::scan::kDefaultChunkSize;
        fs::path parent = fs::temp_directory_path();
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--big")
                big = true;
            else if (argument == "--keep")
                keep = true;
            else if (argument == "--runs" && i + 1 < argc)
                runs = std::max(1, std::atoi(argv[++i]));
            else if (argument == "--chunk" && i + 1 < argc)
                chunk = std::max(1, std::atoi(argv[++i])) * std::size_t{1024};
            else if (argument == "--folder" && i + 1 < argc)
                parent = argv[++i];
            else if (argument == "--many" && i + 1 < argc)
                many = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
            else if (argument == "--min-kb" && i + 1 < argc)
                minKB = static_cast<std::uint64_t>(std::max(1, std::atoi(argv[++i])));
            else if (argument == "--max-kb" && i + 1 < argc)
                maxKB = static_cast<std::uint64_t>(std::max(1, std::atoi(argv[++i])));
            else if (argument == "--ndminfo" && i + 1 < argc)
                ndminfo = argv[++i];
            else {
                std::cout << "Usage: scanbench [--big] [--runs N] [--chunk KiB] [--folder DIR] [--keep]\n"
                             "       scanbench --many N [--min-kb K] [--max-kb K] [--runs N] [--ndminfo PROGRAM]"
                             " [--folder DIR] [--keep]\n";
                return argument == "--help" ? 0 : 2;
            }
        }

        const fs::path self = fs::read_symlink("/proc/self/exe");
        const fs::path folder = parent / ("scanbench-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        if (many > 0) {
            const int status = compareWithRipgrep(folder, many, minKB, maxKB, runs, ndminfo);
            if (!keep)
                fs::remove_all(folder);
            return status;
        }

        std::vector<std::uint64_t> sizes{16 * kMiB, 256 * kMiB};
        if (big)
            sizes.push_back(2048 * kMiB + kMiB);

        const auto kernels = logic::scan::availableKernels();
        const Kernel chosen = logic::scan::bestKernel();
        std::printf("chunk %zu KiB, %d runs each, best run shown; MB/s = 10^6 bytes per second\n",
                    chunk / 1024, runs);
        std::printf("%-10s %12s", "file", "plain read");
        for (const Kernel kernel : kernels)
            std::printf(" %11s%s", logic::scan::kernelName(kernel), kernel == chosen ? "*" : " ");
        std::printf(" %8s  %-6s %s\n", "scan*/read", "found", "peak RSS of a scanning process");

        for (const std::uint64_t size : sizes) {
            const fs::path file = folder / ("demo-" + std::to_string(size / kMiB) + "MiB.ndm");
            makeDemoFile(file, size, chunk);
            const std::string path = platform::utf8Of(file);
            plainRead(path, chunk); // into the page cache

            double bestRead = 1e30;
            std::vector<double> bestScan(kernels.size(), 1e30);
            std::size_t found = 0;
            for (int run = 0; run < runs; ++run) {
                bestRead = std::min(bestRead, bench::secondsOf([&] { plainRead(path, chunk); }));
                for (std::size_t k = 0; k < kernels.size(); ++k)
                    bestScan[k] = std::min(bestScan[k], bench::secondsOf([&] {
                        const auto scan = logic::scan::scanDemoInChunks(path, chunk, kernels[k]);
                        found = (scan.mod.empty() ? 0 : 1) + (scan.version.empty() ? 0 : 1) + scan.maps.size();
                    }));
            }
            const auto rate = [&](double seconds) { return static_cast<double>(size) / seconds / 1e6; };
            std::printf("%-10s %7.0f MB/s", (std::to_string(size / kMiB) + " MiB").c_str(), rate(bestRead));
            double chosenRate = 0;
            for (std::size_t k = 0; k < kernels.size(); ++k) {
                std::printf(" %6.0f MB/s ", rate(bestScan[k]));
                if (kernels[k] == chosen)
                    chosenRate = rate(bestScan[k]);
            }
            // Every mod and version marker is planted, but a scan reports
            // only the last of each group: 1 + 1 + 11 expected.
            std::printf(" %10.2f  %2zu/13  %s\n", chosenRate / rate(bestRead), found,
                        peakOfScanningProcess(self, file, folder).c_str());
            std::fflush(stdout);
            if (!keep)
                fs::remove(file);
        }
        // The search alone, without the read: the scan's time is about the
        // read's plus this one's.
        std::printf("%-10s %12s", "in cache", "");
        for (const Kernel kernel : kernels)
            std::printf(" %6.0f MB/s ", searchInCache(kernel, chunk, runs));
        std::printf("  (search of one chunk, no read)\n");
        if (!keep)
            fs::remove_all(folder);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "scanbench: " << e.what() << '\n';
        return 1;
    }
}
