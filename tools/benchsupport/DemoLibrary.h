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
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

// Paths side by side in one buffer: as a string each, the list of 100,000
// demos took some 13 MB of the benchmark's own, counted in its peak memory.
class PathList {
public:
    void push_back(std::string_view path)
    {
        text_.append(path);
        ends_.push_back(text_.size());
    }
    std::size_t size() const { return ends_.size(); }
    void shrink_to_fit()
    {
        text_.shrink_to_fit();
        ends_.shrink_to_fit();
    }
    std::string_view operator[](std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// The library's files and their total size.
struct DemoLibrary {
    PathList files;
    std::uint64_t bytes = 0;
};

// Fills `out` with random bytes from `random`.
inline void randomBytes(std::mt19937_64& random, char* out, std::size_t size)
{
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(out + i, &word, std::min<std::size_t>(8, size - i));
    }
}

// Demo-like files, made one by one: from `minBytes` to `maxBytes` (sizes
// spread evenly on a log scale, so small demos are the most common), each
// with a version, a mod and one or two map markers at random places, in
// folders per mod. Demo i is the same whatever order the demos are made in.
class DemoMaker {
public:
    enum class Bytes {
        PoolWindow, // a window of one pool of random bytes: made at the speed of a copy
        OwnBytes,   // random bytes of its own: no two demos share any, as an archive's compression would see
    };

    DemoMaker(std::uint64_t minBytes, std::uint64_t maxBytes, Bytes bytes)
        : bytes_(bytes)
    {
        constexpr std::uint64_t kSmallest = 64; // room for the markers
        minBytes_ = std::clamp<std::uint64_t>(minBytes, kSmallest, kPoolBytes / 2);
        maxBytes_ = std::clamp<std::uint64_t>(maxBytes, minBytes_, kPoolBytes / 2);
        if (bytes_ == Bytes::PoolWindow) {
            std::mt19937_64 random(17);
            pool_.resize(kPoolBytes);
            randomBytes(random, pool_.data(), pool_.size());
        }
    }

    // Demo i: its path below the root, with '/', and its bytes in `content`.
    std::string make(std::size_t i, std::vector<char>& content) const
    {
        static const char* const kMods[] = {"base", "pigmod", "etqwpro", "competition"};
        static const char* const kVersions[] = {"ETQW 1.4", "ETQW 1.4", "ETQW 1.3", "ETQW 1.2", "ETQW 1.0"};
        static const char* const kMaps[] = {"maps/area22", "maps/ark",      "maps/canyon", "maps/island",
                                            "maps/outskirts", "maps/quarry", "maps/refinery", "maps/salvage",
                                            "maps/sewer",  "maps/valley",   "maps/volcano"};
        std::mt19937_64 random(17 + i);
        const double low = std::log(static_cast<double>(minBytes_));
        const double high = std::log(static_cast<double>(maxBytes_));
        const auto size = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::exp(low + (high - low) * std::uniform_real_distribution<double>(0, 1)(random))),
            minBytes_, maxBytes_);
        if (bytes_ == Bytes::PoolWindow) {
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

private:
    static constexpr std::size_t kPoolBytes = 8 * 1024 * 1024;
    std::uint64_t minBytes_ = 0;
    std::uint64_t maxBytes_ = 0;
    Bytes bytes_;
    std::vector<char> pool_;
};

// Makes `count` demo-like files (DemoMaker's) below `root`.
inline DemoLibrary makeDemoLibrary(const std::filesystem::path& root, std::size_t count, std::uint64_t minBytes,
                                   std::uint64_t maxBytes)
{
    const DemoMaker maker(minBytes, maxBytes, DemoMaker::Bytes::PoolWindow);
    DemoLibrary library;
    std::vector<char> content;
    for (std::size_t i = 0; i < count; ++i) {
        const std::filesystem::path file = root / maker.make(i, content);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.string());
        library.files.push_back(platform::utf8Of(file));
        library.bytes += content.size();
    }
    library.files.shrink_to_fit();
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
        std::string path;
        for (std::size_t i; (i = next++) < library.files.size();) {
            platform::InputFile file;
            path.assign(library.files[i]);
            if (!file.open(path, error)) {
                failed = true;
                return;
            }
            // A read that gives fewer bytes than asked has reached the end.
            for (long long got = 0; (got = file.read(buffer.data(), buffer.size(), error)) != 0;) {
                if (got < 0) {
                    failed = true;
                    return;
                }
                bytes += static_cast<std::uint64_t>(got);
                if (static_cast<std::size_t>(got) < buffer.size())
                    break;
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
    for (std::size_t i = 0; i < library.files.size(); ++i)
        all = platform::dropCachedContent(std::string(library.files[i])) && all;
    return all;
}

} // namespace bench
