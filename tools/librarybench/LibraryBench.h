// What the library benchmark's two runs share: the demo-like files they make,
// the catalogue they sync and the lines they print.
#pragma once

#include "Catalogue.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace librarybench {

namespace fs = std::filesystem;

// The library's demos, made one by one: from 100 KB to `maxKB` KB (sizes
// spread evenly on a log scale, so small demos are the most common), each
// with a version, a mod and one or two map markers at random places, in
// folders per mod. Demo i is the same whatever order the demos are made in.
class DemoMaker {
public:
    enum class Bytes {
        PoolWindow, // a window of one pool of random bytes: made at the speed of a copy
        OwnBytes,   // random bytes of its own: no two demos share any, as an archive's compression would see
    };
    DemoMaker(std::uint64_t maxKB, Bytes bytes);

    // Demo i: its path below the root, with '/', and its bytes in `content`.
    std::string make(std::size_t i, std::vector<char>& content) const;

private:
    std::uint64_t maxKB_;
    Bytes bytes_;
    std::vector<char> pool_;
};

// Fills `out` with random bytes from `random`.
void randomBytes(std::mt19937_64& random, char* out, std::size_t size);

std::unique_ptr<library::Catalogue> openCatalogue(const fs::path& file, const fs::path& root);

// A whole sync into a fresh catalogue; its time. Throws unless it scanned
// `expected` demos.
double firstSync(const fs::path& catalogueFile, const fs::path& root, std::size_t expected);

// A sync of the catalogue as it is; its time, and how many demos it found
// unchanged.
double syncAgain(const fs::path& catalogueFile, const fs::path& root, std::size_t& unchanged);

// One line of figures: what, the figure, the goal.
void line(const char* what, const std::string& figure, const char* goal);
std::string format(const char* pattern, double a, double b = 0, double c = 0);

// Starts the peak memory count of this process afresh (Linux).
void resetPeakMemory();
// This process's peak memory since, as a line of figures.
void peakMemoryLine();

// Removes the benchmark's folder, or says where it is kept.
void leave(const fs::path& folder, bool keep);

// The run of `librarybench --archives`.
int archivesBench(std::size_t count, std::uint64_t maxKB, const fs::path& parent, bool keep);

} // namespace librarybench
