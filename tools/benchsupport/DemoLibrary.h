// A library of demo-like files for the benchmarks, and the read limit of its
// files: what no scan or sync of them can beat.
#pragma once

#include <BenchSupport.h>
#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// The library's files and their total size.
struct DemoLibrary {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};

// Makes `count` files of random bytes below `root`, from `minBytes` to
// `maxBytes` (sizes spread evenly on a log scale, so small demos are the most
// common), each with a version, a mod and one or two map markers at random
// places, in folders per mod. Each file is a window of a
// pool of random bytes, at its own place, with its markers written over it.
inline DemoLibrary makeDemoLibrary(const std::filesystem::path& root, std::size_t count, std::uint64_t minBytes,
                                   std::uint64_t maxBytes)
{
    static const char* const kMods[] = {"base", "pigmod", "etqwpro", "competition"};
    static const char* const kVersions[] = {"ETQW 1.4", "ETQW 1.4", "ETQW 1.3", "ETQW 1.2", "ETQW 1.0"};
    static const char* const kMaps[] = {"maps/area22", "maps/ark",      "maps/canyon", "maps/island",
                                        "maps/outskirts", "maps/quarry", "maps/refinery", "maps/salvage",
                                        "maps/sewer",  "maps/valley",   "maps/volcano"};
    constexpr std::size_t kPoolBytes = 8 * 1024 * 1024;
    constexpr std::uint64_t kSmallest = 64; // room for the markers
    minBytes = std::clamp<std::uint64_t>(minBytes, kSmallest, kPoolBytes / 2);
    maxBytes = std::clamp<std::uint64_t>(maxBytes, minBytes, kPoolBytes / 2);
    std::mt19937_64 random(17);
    std::vector<char> pool(kPoolBytes);
    for (std::size_t i = 0; i < pool.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(pool.data() + i, &word, 8);
    }
    DemoLibrary library;
    std::vector<char> content;
    const double low = std::log(static_cast<double>(minBytes));
    const double high = std::log(static_cast<double>(maxBytes));
    for (std::size_t i = 0; i < count; ++i) {
        const auto size = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::exp(low + (high - low) * std::uniform_real_distribution<double>(0, 1)(random))),
            minBytes, maxBytes);
        const std::size_t start = random() % (pool.size() - size);
        content.assign(pool.begin() + static_cast<std::ptrdiff_t>(start),
                       pool.begin() + static_cast<std::ptrdiff_t>(start + size));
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
        const std::filesystem::path folder = root / mod / "demos" / ("lot" + std::to_string(i / 500));
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / ("demo" + std::to_string(i) + ".ndm");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.string());
        library.files.push_back(platform::utf8Of(file));
        library.bytes += size;
    }
    return library;
}

// Every file read once, to its end, into one reused buffer per thread: what
// no scan or sync can beat. The time it took.
inline double readAll(const DemoLibrary& library, std::size_t threads)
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
    const double seconds = secondsOf([&] {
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

// Drops every file's pages from the page cache; false where the system
// cannot.
inline bool dropAll(const DemoLibrary& library)
{
    bool all = true;
    for (const std::string& file : library.files)
        all = platform::dropCachedContent(file) && all;
    return all;
}

} // namespace bench
