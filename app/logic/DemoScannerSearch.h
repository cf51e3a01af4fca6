// The marker search behind scanDemo, open to the tests and the benchmark:
// the search kernels and the chunked file scan with its chunk size.
#pragma once

#include "DemoScanner.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace logic::scan {

// Bit i stands for marker i of all markers taken in this order: the mod
// markers, then the version markers, then the map markers.
using MarkerSet = std::uint32_t;

inline constexpr std::size_t kMarkerCount =
    kModMarkers.size() + kVersionMarkers.size() + kMapMarkers.size();
static_assert(kMarkerCount <= 32, "one bit per marker");

// Length of the longest marker; consecutive chunks share this less one byte.
std::size_t longestMarkerLength();

// No marker is longer (checked where the markers are made).
inline constexpr std::size_t kMarkerLengthLimit = 64;

// Bytes read from the file per chunk by scanDemo: large enough that the reads
// cost little more than the copy, small enough to stay in the second-level
// cache of most processors for the search that follows.
inline constexpr std::size_t kDefaultChunkSize = 256 * 1024;

enum class Kernel {
    Portable, // byte by byte, any processor
    Sse2,     // 16 bytes at a time, every x86-64 processor
    Ssse3,    // 16 bytes at a time with table lookups, when the processor has it
    Avx2,     // 32 bytes at a time with table lookups, when the processor has it
    Avx512,   // 64 bytes at a time with table lookups, when the processor has AVX-512 BW and VBMI
};

const char* kernelName(Kernel kernel);

// The kernels this processor can run, the portable one first.
std::vector<Kernel> availableKernels();

// The fastest of availableKernels().
Kernel bestKernel();

// The markers whose every byte lies in data[0, size).
MarkerSet findMarkers(Kernel kernel, const unsigned char* data, std::size_t size);

// The scan result for a set of found markers.
DemoScan resultOf(MarkerSet found);

// The marker search over bytes given in pieces of any size, in order: a
// marker cut by the edge of a piece is found all the same. Each piece is
// searched where it lies; only the few bytes around an edge are copied.
class MarkerSearch {
public:
    explicit MarkerSearch(Kernel kernel = bestKernel());
    void add(const unsigned char* data, std::size_t size);
    MarkerSet found() const { return found_; }
    DemoScan result() const { return resultOf(found_); }

private:
    Kernel kernel_;
    MarkerSet found_ = 0;
    // The last bytes given (up to the longest marker less one), then room
    // for as many of the next piece.
    unsigned char edge_[2 * kMarkerLengthLimit];
    std::size_t kept_ = 0;
};

// scanDemo with a chosen chunk size (at least 1) and kernel.
DemoScan scanDemoInChunks(const std::string& path, std::size_t chunkSize, Kernel kernel, ByteSink* bytes = nullptr);

// A part is worth a thread of its own from this many chunks on.
inline constexpr std::size_t kChunksPerPart = 16;

// scanDemo with the file cut into up to `parts` parts of about the same
// size, each read (from one opening of the file) and searched on a thread
// of its own, this one taking the first: on several processors a large file
// is scanned faster than one thread can read it. A file too small for two
// parts of kChunksPerPart chunks is read on this thread alone. Each part
// also reads the longest marker's length less one past its end, so that the
// markers found are those of the whole file. `size` gets the bytes scanned.
DemoScan scanDemoInParts(const std::string& path, std::size_t parts, std::uint64_t& size,
                         std::size_t chunkSize = kDefaultChunkSize, Kernel kernel = bestKernel());

} // namespace logic::scan
