// Size text, file size and the chunked demo scan.
#include "DemoScanner.h"
#include "DemoScannerSearch.h"

#include <platform/Platform.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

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

DemoScan scanDemo(const std::string& path)
{
    return scan::scanDemoInChunks(path, scan::kDefaultChunkSize, scan::bestKernel());
}

namespace scan {

DemoScan scanDemoInChunks(const std::string& path, std::size_t chunkSize, Kernel kernel)
{
    if (chunkSize == 0)
        throw std::invalid_argument("scanDemoInChunks: chunk size 0");

    platform::InputFile file;
    std::string error;
    if (!file.open(path, error))
        throw DemoOpenError(path, error);

    // Each chunk is searched behind the last bytes of the one before, so a
    // marker cut by a chunk edge lies whole in the next search. Chunks are
    // read to an aligned place, with those kept bytes just ahead of it.
    constexpr std::size_t kAlignment = 64;
    const std::size_t overlap = longestMarkerLength() - 1;
    std::vector<unsigned char> buffer(overlap + kAlignment + chunkSize);
    const auto misalignment = reinterpret_cast<std::uintptr_t>(buffer.data() + overlap) % kAlignment;
    unsigned char* const chunk = buffer.data() + overlap + (kAlignment - misalignment) % kAlignment;
    std::size_t kept = 0;
    MarkerSet found = 0;
    for (;;) {
        std::size_t filled = 0;
        while (filled < chunkSize) {
            const long long got = file.read(chunk + filled, chunkSize - filled, error);
            if (got < 0)
                throw DemoOpenError(path, error);
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled > 0)
            found |= findMarkers(kernel, chunk - kept, kept + filled);
        if (filled < chunkSize)
            break;
        // With chunks shorter than the overlap, the bytes kept come partly
        // from the bytes kept before.
        kept = std::min(overlap, kept + filled);
        std::memmove(chunk - kept, chunk + filled - kept, kept);
    }
    return resultOf(found);
}

} // namespace scan

} // namespace logic
