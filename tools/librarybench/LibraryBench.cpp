#include "LibraryBench.h"

#include <BenchSupport.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace librarybench {

namespace {

constexpr std::uint64_t kKB = 1000;
constexpr std::size_t kPoolBytes = 8 * 1024 * 1024;

} // namespace

void randomBytes(std::mt19937_64& random, char* out, std::size_t size)
{
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(out + i, &word, std::min<std::size_t>(8, size - i));
    }
}

DemoMaker::DemoMaker(std::uint64_t maxKB, Bytes bytes)
    : maxKB_(std::max<std::uint64_t>(maxKB, 101)), bytes_(bytes)
{
    if (bytes_ == Bytes::PoolWindow) {
        std::mt19937_64 random(17);
        pool_.resize(kPoolBytes);
        randomBytes(random, pool_.data(), pool_.size());
    }
}

std::string DemoMaker::make(std::size_t i, std::vector<char>& content) const
{
    static const char* const kMods[] = {"base", "pigmod", "etqwpro", "competition"};
    static const char* const kVersions[] = {"ETQW 1.4", "ETQW 1.4", "ETQW 1.3", "ETQW 1.2", "ETQW 1.0"};
    static const char* const kMaps[] = {"maps/area22", "maps/ark",      "maps/canyon", "maps/island",
                                        "maps/outskirts", "maps/quarry", "maps/refinery", "maps/salvage",
                                        "maps/sewer",  "maps/valley",   "maps/volcano"};
    std::mt19937_64 random(17 + i);
    const double low = std::log(100.0 * kKB);
    const double high = std::log(static_cast<double>(maxKB_ * kKB));
    auto size = static_cast<std::size_t>(std::exp(low + (high - low) * std::uniform_real_distribution<double>(0, 1)(random)));
    if (bytes_ == Bytes::PoolWindow) {
        size = std::min(size, pool_.size() - 1);
        const std::size_t start = random() % (pool_.size() - size);
        content.assign(pool_.begin() + static_cast<std::ptrdiff_t>(start),
                       pool_.begin() + static_cast<std::ptrdiff_t>(start + size));
    } else {
        content.resize(size);
        randomBytes(random, content.data(), size);
    }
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
    return std::string(mod) + "/demos/lot" + std::to_string(i / 500) + "/demo" + std::to_string(i) + ".ndm";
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

double syncAgain(const fs::path& catalogueFile, const fs::path& root, std::size_t& unchanged)
{
    auto catalogue = openCatalogue(catalogueFile, root);
    library::SyncObserver quiet;
    const std::atomic<bool> cancel{false};
    library::SyncResult result;
    const double seconds = bench::secondsOf([&] { result = catalogue->sync(quiet, cancel); });
    unchanged = result.unchanged;
    return seconds;
}

void line(const char* what, const std::string& figure, const char* goal)
{
    std::printf("%-52s %-28s %s\n", what, figure.c_str(), goal);
    std::fflush(stdout);
}

std::string format(const char* pattern, double a, double b, double c)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void peakMemoryLine()
{
    const long peak = bench::statusKilobytes("VmHWM");
    line("peak memory of this process", peak < 0 ? std::string("n/a") : format("%.1f MiB", static_cast<double>(peak) / 1024.0),
         "goal < 64 MiB");
}

void leave(const fs::path& folder, bool keep)
{
    if (!keep)
        fs::remove_all(folder);
    else
        std::printf("\nkept in %s\n", folder.string().c_str());
}

} // namespace librarybench
