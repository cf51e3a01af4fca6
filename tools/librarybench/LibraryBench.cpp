/*
 * Times syncs of a library folder into a catalogue file and prints figures in aligned columns.
 * Both sync functions open the catalogue before the clock starts and close it on return, so the
 * file alone carries state from one call to the next. A first sync must therefore come before a
 * repeated one for the latter to find unchanged demos. The peak memory figure covers the time
 * since the last reset.
 */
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
    // Without this, a second run on the same path, such as the cold one after the warm, would find
    // the demos already catalogued. A file that does not exist yet is no error.
    fs::remove(catalogueFile);
    auto catalogue = openCatalogue(catalogueFile, root);
    library::SyncObserver quiet;
    const std::atomic<bool> cancel{false};
    library::SyncResult result;
    const double seconds = bench::secondsOf([&] { result = catalogue->sync(quiet, cancel); });
    // A sync that missed files would look fast, so a wrong count throws instead of giving a time.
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
    // Labels are padded to 52 characters; a longer one is not cut but pushes its figure right.
    std::printf("%-52s %-28s %s\n", what, figure.c_str(), goal);
    std::fflush(stdout);
}

std::string format(const char* pattern, double a, double b, double c)
{
    // Text beyond 127 characters is cut. The pattern may only use conversions for doubles, which
    // is why callers cast their counts; unused arguments are ignored.
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

void resetPeakMemory()
{
    // Writing 5 sets VmHWM back to the current resident size, not to zero.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void peakMemoryLine()
{
    const long peak = bench::statusKilobytes("VmHWM");
    // The value is in kB of 1024 bytes: 65536 prints as 64.0 MiB.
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
