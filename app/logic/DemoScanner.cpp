// Size text, file size and the chunked demo scan.
#include "DemoScanner.h"
#include "DemoScannerSearch.h"

#include <platform/Platform.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

namespace logic {

std::string DemoScan::mapNames() const
{
    std::string names;
    for (const std::size_t map : maps)
        names += kMapMarkers.at(map).displayName;
    return names;
}

DemoOpenError::DemoOpenError(const std::string& path, const std::string& reason)
    : std::runtime_error("Impossible d'ouvrir le fichier \"" + path + "\". " + reason)
    , path_(path)
    , reason_(reason)
{
}

std::string sizeText(std::uint64_t bytes)
{
    return std::to_string(bytes / 1000) + "ko";
}

std::string modName(const std::string& mod)
{
    return mod.empty() ? "Base" : mod;
}

std::uint64_t FileSize64(const std::string& path)
{
    return platform::firstMatchSize(path);
}

DemoScan scanDemo(const std::string& path, ByteSink* bytes)
{
    return scan::scanDemoInChunks(path, scan::kDefaultChunkSize, scan::bestKernel(), bytes);
}

namespace scan {

MarkerSearch::MarkerSearch(Kernel kernel)
    : kernel_(kernel)
{
}

void MarkerSearch::add(const unsigned char* data, std::size_t size)
{
    // An empty piece (an empty entry of an archive) may come without bytes
    // to point at: nothing to search, nothing to copy.
    if (size == 0)
        return;
    const std::size_t overlap = longestMarkerLength() - 1;
    // A marker that begins in the bytes kept ends in the first `overlap`
    // bytes of this piece, or in a later piece's edge.
    if (kept_ > 0 && size > 0) {
        const std::size_t head = std::min(size, overlap);
        std::memcpy(edge_ + kept_, data, head);
        found_ |= findMarkers(kernel_, edge_, kept_ + head);
    }
    found_ |= findMarkers(kernel_, data, size);
    // Keep the last `overlap` bytes of all given so far.
    if (size >= overlap) {
        std::memcpy(edge_, data + size - overlap, overlap);
        kept_ = overlap;
    } else {
        const std::size_t total = kept_ + size;
        const std::size_t drop = total > overlap ? total - overlap : 0;
        std::memmove(edge_, edge_ + drop, kept_ - drop);
        std::memcpy(edge_ + kept_ - drop, data, size);
        kept_ = total - drop;
    }
}

namespace {

// Chunks are read to an aligned place, where the vector kernels load best.
// The buffer is the thread's own, kept from one file to the next: a fresh
// one for every file costs a map and an unmap of its pages, and the page
// faults to touch them again, which on many small demos takes longer than
// reading them.
unsigned char* chunkBuffer(std::size_t chunkSize)
{
    constexpr std::size_t kAlignment = 64;
    thread_local std::vector<unsigned char> buffer;
    if (buffer.size() < kAlignment + chunkSize)
        buffer.resize(kAlignment + chunkSize);
    const auto misalignment = reinterpret_cast<std::uintptr_t>(buffer.data()) % kAlignment;
    return buffer.data() + (kAlignment - misalignment) % kAlignment;
}

// The markers of bytes [begin, end) of the open file, read at their offsets.
MarkerSet findInPart(platform::InputFile& file, const std::string& path, std::uint64_t begin, std::uint64_t end,
                     std::size_t chunkSize, Kernel kernel)
{
    unsigned char* const chunk = chunkBuffer(chunkSize);
    MarkerSearch search(kernel);
    std::string error;
    for (std::uint64_t at = begin; at < end;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, end - at));
        const long long got = file.readAt(at, chunk, wanted, error);
        if (got < 0)
            throw DemoOpenError(path, error);
        if (got == 0)
            break; // the file is shorter than it was
        search.add(chunk, static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
    return search.found();
}

} // namespace

DemoScan scanDemoInChunks(const std::string& path, std::size_t chunkSize, Kernel kernel, ByteSink* bytes)
{
    if (chunkSize == 0)
        throw std::invalid_argument("scanDemoInChunks: chunk size 0");

    platform::InputFile file;
    std::string error;
    if (!file.open(path, error))
        throw DemoOpenError(path, error);

    unsigned char* const chunk = chunkBuffer(chunkSize);
    MarkerSearch search(kernel);
    // A regular file gives fewer bytes than asked only at its end: asking
    // again to be told so would cost a system call per file, as much as the
    // read of a small demo.
    for (bool atEnd = false; !atEnd;) {
        const long long got = file.read(chunk, chunkSize, error);
        if (got < 0)
            throw DemoOpenError(path, error);
        const auto filled = static_cast<std::size_t>(got);
        atEnd = filled < chunkSize;
        search.add(chunk, filled);
        if (bytes && filled > 0)
            bytes->add(chunk, filled);
    }
    return search.result();
}

DemoScan scanDemoInParts(const std::string& path, std::size_t parts, std::uint64_t& size, std::size_t chunkSize,
                         Kernel kernel)
{
    if (chunkSize == 0)
        throw std::invalid_argument("scanDemoInParts: chunk size 0");

    platform::InputFile file;
    std::string error;
    if (!file.open(path, error) || !file.size(size, error))
        throw DemoOpenError(path, error);
    const std::uint64_t smallestPart = std::uint64_t{kChunksPerPart} * chunkSize;
    parts = static_cast<std::size_t>(std::clamp<std::uint64_t>(size / smallestPart, 1, std::max<std::size_t>(parts, 1)));
    const std::uint64_t overlap = longestMarkerLength() - 1;
    const auto partBegin = [&](std::size_t part) { return size / parts * part; };
    const auto partEnd = [&](std::size_t part) {
        return part + 1 == parts ? size : std::min(size, partBegin(part + 1) + overlap);
    };

    std::vector<MarkerSet> found(parts, 0);
    std::vector<std::exception_ptr> failures(parts);
    const auto scanPart = [&](std::size_t part) {
        try {
            found[part] = findInPart(file, path, partBegin(part), partEnd(part), chunkSize, kernel);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part)
        helpers.emplace_back(scanPart, part);
    scanPart(0);
    for (auto& helper : helpers)
        helper.join();
    MarkerSet all = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        if (failures[part])
            std::rethrow_exception(failures[part]);
        all |= found[part];
    }
    return resultOf(all);
}

} // namespace scan

} // namespace logic
