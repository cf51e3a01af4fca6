// What the library benchmark's two runs share: the demo-like files they make,
// the catalogue they sync and the lines they print.
#pragma once

#include "Catalogue.h"

#include <DemoLibrary.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace librarybench {

namespace fs = std::filesystem;

constexpr std::uint64_t kKB = 1000;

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
