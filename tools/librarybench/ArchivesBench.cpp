// librarybench --archives: the library engine's figures on demos kept in
// archives. Packs the same kind of library (N demo-like files of random
// bytes, which hardly compress, as demos do) into 100 zip (deflate) and 20
// 7z (LZMA, solid) archives with libarchive's writer, then measures, side by
// side in one run:
//   - the first full sync (its two worker threads read the archives) against
//     decompressing the same archives to nowhere with `bsdtar -xOf ARCHIVE`,
//     one archive after the other and two at a time, all of them in the page
//     cache;
//   - a sync of the unchanged archives;
//   - the time to play one 3 MB entry from the middle of a 500 MB zip and of
//     a 500 MB solid 7z: extractEntry to a new file, until it is written;
//   - the peak memory of this process (without the packing).
#include "LibraryBench.h"

#include <ArchiveReader.h>
#include <BenchSupport.h>
#include <platform/Utf8Path.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace librarybench {

namespace {

constexpr std::size_t kZips = 100;
constexpr std::size_t kSevenZips = 20;
// The archives that play one entry: 167 entries of 3 MB, about 500 MB.
constexpr std::size_t kPlayEntries = 167;
constexpr std::size_t kPlayEntryBytes = 3'000'000;

// An archive written with libarchive's writer, entry after entry.
class ArchiveFile {
public:
    ArchiveFile(const fs::path& path, const char* format, const char* options)
        : writer_(archive_write_new()), path_(path)
    {
        if (archive_write_set_format_by_name(writer_, format) != ARCHIVE_OK
            || (options && archive_write_set_options(writer_, options) != ARCHIVE_OK)
            || archive_write_open_filename(writer_, path.string().c_str()) != ARCHIVE_OK)
            fail();
    }
    ~ArchiveFile() { archive_write_free(writer_); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    void add(const std::string& name, const std::vector<char>& content)
    {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        archive_entry_set_mtime(entry, 1700000000, 0);
        const bool written = archive_write_header(writer_, entry) == ARCHIVE_OK
            && archive_write_data(writer_, content.data(), content.size()) == static_cast<la_ssize_t>(content.size());
        archive_entry_free(entry);
        if (!written)
            fail();
    }

    void close()
    {
        if (archive_write_close(writer_) != ARCHIVE_OK)
            fail();
    }

private:
    [[noreturn]] void fail()
    {
        const char* why = archive_error_string(writer_);
        throw std::runtime_error("cannot write " + path_.string() + ": " + (why ? why : "?"));
    }

    archive* writer_;
    fs::path path_;
};

struct Format {
    const char* suffix;
    const char* name;
    const char* options;
};
const Format kZip{".zip", "zip", "zip:compression=deflate"};
// The fastest LZMA level: the packing takes minutes, not an hour; reading
// an LZMA stream costs about the same at every level.
const Format kSevenZip{".7z", "7zip", "7zip:compression=lzma1,7zip:compression-level=1"};

struct Packed {
    std::vector<fs::path> archives; // the largest first
    std::uint64_t archiveBytes = 0;
    std::uint64_t demoBytes = 0;
};

// An archive of kPlayEntries entries of demo-like bytes.
void packPlayArchive(const fs::path& path, const Format& format)
{
    ArchiveFile archive(path, format.name, format.options);
    std::mt19937_64 random(99);
    std::vector<char> content(kPlayEntryBytes);
    for (std::size_t i = 0; i < kPlayEntries; ++i) {
        bench::randomBytes(random, content.data(), content.size());
        archive.add("partie" + std::to_string(i) + ".ndm", content);
    }
    archive.close();
}

// Packs the library's demos, demo i into archive i % 120 (the first 100
// zip, the last 20 7z), and the two archives to play, on two threads, the
// slowest to pack (the 7z) first.
Packed pack(const fs::path& root, const fs::path& play, std::size_t count, std::uint64_t maxKB)
{
    const bench::DemoMaker maker(100 * kKB, maxKB * kKB, bench::DemoMaker::Bytes::OwnBytes);
    constexpr std::size_t kArchives = kZips + kSevenZips;
    Packed packed;
    std::mutex mutex;
    const auto packLot = [&](std::size_t a) {
        const Format& format = a < kZips ? kZip : kSevenZip;
        const fs::path path = root / ("lot" + std::to_string(a) + format.suffix);
        ArchiveFile archive(path, format.name, format.options);
        std::vector<char> content;
        std::uint64_t demoBytes = 0;
        for (std::size_t i = a; i < count; i += kArchives) {
            archive.add(maker.make(i, content), content);
            demoBytes += content.size();
        }
        archive.close();
        const std::lock_guard lock(mutex);
        packed.archives.push_back(path);
        packed.archiveBytes += fs::file_size(path);
        packed.demoBytes += demoBytes;
    };
    std::vector<std::function<void()>> tasks{[&] { packPlayArchive(play / "grande.7z", kSevenZip); }};
    for (std::size_t a = kZips; a < kArchives && a < count; ++a)
        tasks.push_back([&, a] { packLot(a); });
    tasks.push_back([&] { packPlayArchive(play / "grande.zip", kZip); });
    for (std::size_t a = 0; a < kZips && a < count; ++a)
        tasks.push_back([&, a] { packLot(a); });

    fs::create_directories(root);
    fs::create_directories(play);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (std::size_t t; (t = next++) < tasks.size();)
                tasks[t]();
        } catch (...) {
            const std::lock_guard lock(mutex);
            failure = std::current_exception();
            next = tasks.size();
        }
    };
    std::thread other(work);
    work();
    other.join();
    if (failure)
        std::rethrow_exception(failure);
    std::sort(packed.archives.begin(), packed.archives.end(),
              [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
    return packed;
}

// `bsdtar -xOf` of each archive, to nowhere, `parallel` at a time; the time
// it took, or a negative one when bsdtar is missing or failed.
double bsdtarAll(const fs::path& list, int parallel)
{
    const std::string command = "xargs -0 -n 1 -P " + std::to_string(parallel) + " bsdtar -xOf < \"" + list.string()
        + "\" > /dev/null";
    int status = 0;
    const double seconds = bench::secondsOf([&] { status = std::system(command.c_str()); });
    return status == 0 ? seconds : -1;
}

// Every archive read once to warm the page cache.
void readThrough(const std::vector<fs::path>& files)
{
    std::vector<char> buffer(1 << 20);
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        }
    }
}

// Plays the middle entry: extracted to a new file, until it is written.
double playMiddleEntry(const fs::path& archive, const fs::path& target)
{
    library::ArchiveEntry entry;
    entry.index = kPlayEntries / 2;
    entry.path = "partie" + std::to_string(entry.index) + ".ndm";
    fs::remove(target);
    std::string error;
    const double seconds = bench::secondsOf(
        [&] { error = library::extractEntry(platform::utf8Of(archive), entry, platform::utf8Of(target)); });
    if (!error.empty() || fs::file_size(target) != kPlayEntryBytes)
        throw std::runtime_error("the entry of " + archive.string() + " was not extracted: " + error);
    return seconds;
}

} // namespace

int archivesBench(std::size_t count, std::uint64_t maxKB, const fs::path& parent, bool keep)
{
    const fs::path folder = parent / ("librarybench-archives-" + std::to_string(std::random_device{}()));
    const fs::path root = folder / "archives";
    const fs::path play = folder / "play";
    Packed packed;
    const double packing = bench::secondsOf([&] { packed = pack(root, play, count, maxKB); });
    const double archiveMB = static_cast<double>(packed.archiveBytes) / 1e6;
    const double demoMB = static_cast<double>(packed.demoBytes) / 1e6;
    std::printf("%zu demos, %.0f MB (100 KB to %llu KB each), in %zu zip (deflate) and %zu 7z (LZMA) archives of "
                "%.0f MB, packed in %.1f s with the two archives to play; MB/s = 10^6 bytes per second; load average "
                "%s\n\n",
                count, demoMB, static_cast<unsigned long long>(maxKB), std::min(count, kZips),
                count > kZips ? std::min(count - kZips, kSevenZips) : 0, archiveMB, packing, bench::loadAverage().c_str());
    resetPeakMemory();

    const fs::path list = folder / "archives.list";
    {
        std::ofstream out(list, std::ios::binary);
        for (const fs::path& archive : packed.archives)
            out << archive.string() << '\0';
    }
    readThrough(packed.archives);
    const double sequential = bsdtarAll(list, 1);
    const double parallel = bsdtarAll(list, 2);
    const fs::path catalogueFile = folder / "bibliotheque.sqlite";
    const double sync = firstSync(catalogueFile, root, count);

    const auto throughput = [&](double seconds) {
        return format("%.0f MB/s in %.2f s (%.0f MB/s of demos)", archiveMB / seconds, seconds, demoMB / seconds);
    };
    line("first full sync, page cache warm (2 threads)", throughput(sync), "");
    if (sequential < 0) {
        line("  bsdtar -xOf of each archive", "n/a (no bsdtar: libarchive-tools)", "");
    } else {
        line("  bsdtar -xOf of each archive, one after the other", throughput(sequential), "");
        line("  bsdtar -xOf, two at a time", throughput(parallel), "");
        line("  sync / bsdtar one after the other", format("%.2f", sequential / sync), "goal >= 0.85");
        line("  sync / two bsdtar at a time", format("%.2f", parallel / sync), "");
    }

    std::size_t unchangedDemos = 0;
    const double unchanged = syncAgain(catalogueFile, root, unchangedDemos);
    line("sync of the unchanged archives",
         format("%.0f ms (%.0f demos unchanged)", unchanged * 1000, static_cast<double>(unchangedDemos)),
         "goal < 1000 ms");

    for (const char* name : {"grande.zip", "grande.7z"}) {
        const fs::path archive = play / name;
        readThrough({archive});
        const double seconds = playMiddleEntry(archive, play / "TorvaneDemo.ndm");
        const std::string what = std::string("play the middle 3 MB entry of a ") + format("%.0f", fs::file_size(archive) / 1e6)
            + " MB " + (std::string(name).find(".7z") != std::string::npos ? "solid 7z" : "zip");
        line(what.c_str(), format("%.0f ms", seconds * 1000), "");
    }
    peakMemoryLine();
    leave(folder, keep);
    return 0;
}

} // namespace librarybench
