// The demo scan: size text, file size, markers, open errors, chunk edges.
#include "DemoScanner.h"
#include "DemoScannerSearch.h"
#include "NoRegularFile.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using logic::DemoOpenError;
using logic::DemoScan;
using logic::kMapMarkers;
using logic::kModMarkers;
using logic::kVersionMarkers;
using logic::scan::Kernel;

// Every marker, mods then versions then maps.
std::vector<std::string> allMarkers()
{
    std::vector<std::string> markers;
    for (const auto& m : kModMarkers)
        markers.emplace_back(m.marker);
    for (const auto& m : kVersionMarkers)
        markers.emplace_back(m.marker);
    for (const auto& m : kMapMarkers)
        markers.emplace_back(m.marker);
    return markers;
}

// What a search over the whole content must give.
DemoScan wholeContentScan(const std::string& content)
{
    DemoScan scan;
    for (const auto& m : kModMarkers)
        if (content.find(m.marker) != std::string::npos)
            scan.mod = m.marker;
    for (const auto& m : kVersionMarkers)
        if (content.find(m.marker) != std::string::npos)
            scan.version = m.version;
    for (std::size_t i = 0; i < kMapMarkers.size(); ++i)
        if (content.find(kMapMarkers[i].marker) != std::string::npos)
            scan.maps.push_back(i);
    return scan;
}

// Random bytes, many of them marker letters, so that near-misses abound.
std::string noise(std::size_t size, std::mt19937& random)
{
    static const std::string letters = std::string("maps/ETQW 1.04etqwprocigmdnrkvl")
                                       + std::string("\0\xA4", 2);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(size, '\0');
    for (char& c : text) {
        const int b = byte(random);
        c = b < 160 ? letters[static_cast<std::size_t>(b) % letters.size()] : static_cast<char>(b);
    }
    return text;
}

class DemoScannerTest : public ::testing::Test {
protected:
    testfolder::TempFolder folder;
};

TEST(SizeText, ThousandsOfBytesRoundedDown)
{
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0ko"},
        {999, "0ko"},
        {1000, "1ko"},
        {1999, "1ko"},
        {1234567, "1234ko"},
        {5'000'000'000ULL, "5000000ko"},
        {UINT64_MAX, "18446744073709551ko"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logic::sizeText(c.bytes), c.text) << c.bytes;
}

TEST_F(DemoScannerTest, FileSizeOfFilesAndOfWhatIsNoFile)
{
    for (const std::uint64_t size : {0ULL, 999ULL, 1999ULL, 1234567ULL}) {
        const std::string path = folder.file("size.ndm", std::string(size, 'x'));
        EXPECT_EQ(logic::FileSize64(path), size);
    }
    EXPECT_EQ(logic::FileSize64(folder.at("missing.ndm")), 0u);
    EXPECT_EQ(logic::FileSize64(folder.at("no folder/x.ndm")), 0u);
    EXPECT_EQ(logic::FileSize64(""), 0u);
}

TEST_F(DemoScannerTest, FileSizeBeyondFourGibibytes)
{
    // Sparse: takes no room on disk. Both 32-bit halves of the size count.
    const std::uint64_t size = (std::uint64_t{1} << 32) + 1234;
    const std::string path = folder.file("huge.ndm", "");
    fs::resize_file(testfolder::fsPath(path), size);
    EXPECT_EQ(logic::FileSize64(path), size);
}

TEST_F(DemoScannerTest, FileSizeFindsTheFileWhateverTheLetterCase)
{
    folder.file("Demo.ndm", std::string(2500, 'x'));
    EXPECT_EQ(logic::FileSize64(folder.at("dEMO.NDM")), 2500u);
}

TEST_F(DemoScannerTest, MarkersFoundInContent)
{
    const struct {
        const char* name;
        std::string content;
        std::string mod;
        std::string version;
        std::vector<std::size_t> maps;
    } cases[] = {
        {"empty file", "", "", "", {}},
        {"no marker", "just some bytes of a demo", "", "", {}},
        {"version", "xxETQW 1.4yy", "", "1.4", {}},
        {"version in lower case", "etqw 1.4", "", "", {}},
        {"other letter cases", "Maps/ark MAPS/ARK mAps/sewer Etqwpro eTQW 1.4 EtQW 1.3 PIGMOD Competition", "", "", {}},
        {"version without its blank", "ETQW1.4", "", "", {}},
        {"zero byte for the blank", std::string("ETQW\0" "1.4", 8), "", "", {}},
        {"0xA4 byte for the blank", "ETQW\xA4" "1.4", "", "", {}},
        {"marker then more characters", "maps/volcano2", "", "", {10}},
        {"marker at the start", "maps/ark and more", "", "", {1}},
        {"marker on the last bytes", "some bytes then maps/outskirts", "", "", {4}},
        {"cut marker at the end", "maps/outskirt", "", "", {}},
        {"two maps", "maps/area22 ... maps/ark", "", "", {0, 1}},
        {"maps listed in table order", "maps/volcano maps/ark maps/area22", "", "", {0, 1, 10}},
        {"overlapping text", "maps/arkmaps/area22", "", "", {0, 1}},
        {"last mod in table order", "competition and pigmod", "competition", "", {}},
        {"pigmod over etqwpro", "pigmod etqwpro", "pigmod", "", {}},
        {"last version in table order", "ETQW 1.0 then ETQW 1.4", "", "1.0", {}},
        {"amid zero bytes", std::string("\0\0maps/canyon\0ETQW 1.2\0etqwpro\0", 31), "etqwpro", "1.2", {2}},
        {"every map", std::string("maps/area22 maps/ark maps/canyon maps/island maps/outskirts maps/quarry ")
                          + "maps/refinery maps/salvage maps/sewer maps/valley maps/volcano",
         "", "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        const std::string path = folder.file("markers.ndm", c.content);
        const DemoScan expected{c.mod, c.version, c.maps};
        EXPECT_EQ(logic::scanDemo(path), expected) << c.name;
        for (const Kernel kernel : logic::scan::availableKernels())
            for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{64}})
                EXPECT_EQ(logic::scan::scanDemoInChunks(path, chunk, kernel), expected)
                    << c.name << ", kernel " << logic::scan::kernelName(kernel) << ", chunk " << chunk;
    }
}

TEST(DemoScan, MapNamesFollowTableOrderEachWithItsBlank)
{
    EXPECT_EQ((DemoScan{"", "", {0, 1}}).mapNames(), " Area 22 The Ark");
    EXPECT_EQ((DemoScan{"", "", {4, 10}}).mapNames(), " Outskirts Volcano");
    EXPECT_EQ(DemoScan{}.mapNames(), "");
}

TEST_F(DemoScannerTest, MissingFileGivesTheOpenErrorText)
{
    const std::string path = folder.at("missing.ndm");
    try {
        logic::scanDemo(path);
        FAIL() << "no error for a missing file";
    } catch (const DemoOpenError& error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_FALSE(error.reason().empty());
        EXPECT_EQ(error.reason().find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(std::string(error.what()),
                  "Impossible d'ouvrir le fichier \"" + path + "\". " + error.reason());
#ifndef _WIN32
        EXPECT_EQ(error.reason(), std::generic_category().message(ENOENT));
#endif
    }
}

TEST_F(DemoScannerTest, WhatIsNoRegularFileIsRefused)
{
    for (const std::string& path : testfolder::noRegularFiles(folder, ".ndm")) {
        try {
            logic::scanDemo(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const DemoOpenError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Impossible d'ouvrir le fichier \"" + path + "\". " + error.reason());
            EXPECT_FALSE(error.reason().empty()) << path;
        }
    }
}

TEST_F(DemoScannerTest, FileOfTwoGibibytesAndMoreIsScannedWhole)
{
    // Sparse zeros, with one marker across the 2 GiB mark and one on the very
    // last bytes.
    const std::uint64_t twoGiB = std::uint64_t{1} << 31;
    const fs::path path = testfolder::fsPath(folder.file("long.ndm", ""));
    fs::resize_file(path, twoGiB + 4096);
    {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(twoGiB - 4));
        file.write("ETQW 1.3", 8);
        file.seekp(static_cast<std::streamoff>(twoGiB + 4096 - 11));
        file.write("maps/quarry", 11);
    }
    EXPECT_EQ(logic::scanDemo(testfolder::utf8Of(path)), (DemoScan{"", "1.3", {5}}));
}

// Each kernel against a search of the whole buffer: every marker at every
// position of buffers of every length up to a few vector widths, and of
// lengths around one and two steps of the unrolled loops (128 bytes), so that
// the marker falls in a vector step, across two, and in the tails the wider
// kernels leave to the narrower ones.
TEST(DemoScanKernels, AgreeWithWholeContentSearchAtEveryPosition)
{
    std::mt19937 random(20240611);
    const auto markers = allMarkers();
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 80; ++length)
        lengths.push_back(length);
    for (const std::size_t length : {128, 129, 130, 143, 192, 256, 257, 258, 271, 385, 400})
        lengths.push_back(length);
    for (const Kernel kernel : logic::scan::availableKernels()) {
        SCOPED_TRACE(logic::scan::kernelName(kernel));
        for (const std::size_t length : lengths) {
            const std::string base = noise(length, random);
            const auto scanOf = [&](const std::string& content) {
                return logic::scan::resultOf(logic::scan::findMarkers(
                    kernel, reinterpret_cast<const unsigned char*>(content.data()), content.size()));
            };
            ASSERT_EQ(scanOf(base), wholeContentScan(base)) << "length " << length;
            for (const std::string& marker : markers)
                for (std::size_t at = 0; at + marker.size() <= length; ++at) {
                    const std::string content = base.substr(0, at) + marker + base.substr(at + marker.size());
                    ASSERT_EQ(scanOf(content), wholeContentScan(content))
                        << marker << " at " << at << " of " << length;
                }
        }
    }
}

// Writes `base` with `marker` over its bytes at `at` into the file at
// `path`, which already holds as many bytes: rewritten in place, much
// cheaper than truncating. Returns the content written.
std::string plantedAt(const std::string& path, const std::string& base, const std::string& marker, std::size_t at)
{
    const std::string content = base.substr(0, at) + marker + base.substr(at + marker.size());
    std::fstream(testfolder::fsPath(path), std::ios::binary | std::ios::in | std::ios::out)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
}

// The chunked file scan against a search of the whole content: every marker
// planted at every position of a file a few small chunks long, so that it
// lies inside a chunk, across each chunk edge, and on the last bytes.
TEST_F(DemoScannerTest, ChunkedScanEqualsWholeContentSearch)
{
    std::mt19937 random(7);
    const std::size_t chunk = 16;
    const std::size_t length = 4 * chunk + logic::scan::longestMarkerLength() + 3;
    const std::string base = noise(length, random);
    const std::string path = folder.file("chunks.ndm", base);
    const Kernel kernel = logic::scan::bestKernel();
    for (const std::string& marker : allMarkers())
        for (std::size_t at = 0; at + marker.size() <= length; ++at) {
            const std::string content = plantedAt(path, base, marker, at);
            ASSERT_EQ(logic::scan::scanDemoInChunks(path, chunk, kernel), wholeContentScan(content))
                << marker << " at " << at;
        }
}

// The scan of a file cut into parts on threads of their own against a
// search of the whole content: every marker planted at every position of a
// file of three parts, so that it lies inside a part, across each edge
// between two parts, and on the last bytes; and a file too small for two
// parts, an empty one and one that cannot be opened.
TEST_F(DemoScannerTest, PartsScanEqualsWholeContentSearch)
{
    std::mt19937 random(5);
    const std::size_t chunk = 4;
    const std::size_t part = logic::scan::kChunksPerPart * chunk;
    const std::size_t length = 3 * part + logic::scan::longestMarkerLength() + 5;
    const std::string base = noise(length, random);
    const std::string path = folder.file("parts.ndm", base);
    const Kernel kernel = logic::scan::bestKernel();
    for (const std::string& marker : allMarkers())
        for (std::size_t at = 0; at + marker.size() <= length; ++at) {
            const std::string content = plantedAt(path, base, marker, at);
            for (const std::size_t parts : {2, 3, 8}) {
                std::uint64_t size = 0;
                ASSERT_EQ(logic::scan::scanDemoInParts(path, parts, size, chunk, kernel), wholeContentScan(content))
                    << marker << " at " << at << " in " << parts << " parts";
                ASSERT_EQ(size, length);
            }
        }

    for (const std::string& content : {std::string(), std::string("maps/ark ETQW 1.3") + std::string(part, 'x')}) {
        folder.file("small.ndm", content);
        std::uint64_t size = 1;
        EXPECT_EQ(logic::scan::scanDemoInParts(folder.at("small.ndm"), 2, size, chunk, kernel), wholeContentScan(content));
        EXPECT_EQ(size, content.size());
    }
    std::uint64_t size = 0;
    try {
        logic::scan::scanDemoInParts(folder.at("missing.ndm"), 2, size);
        ADD_FAILURE() << "a missing file was scanned";
    } catch (const DemoOpenError& error) {
        EXPECT_EQ(error.path(), folder.at("missing.ndm"));
    }
}

// Bytes given in pieces of every size, down to one byte and empty ones (as
// an archive's entry comes out of its decompressor), against a search of
// the whole content: a marker is found wherever the edges fall.
TEST(MarkerSearchTest, PiecesOfAnySizeFindWhatTheWholeContentHolds)
{
    std::mt19937 random(11);
    const std::size_t length = 3 * logic::scan::longestMarkerLength() + 5;
    const std::string base = noise(length, random);
    const std::vector<std::vector<std::size_t>> cuts = {
        {1},            // byte by byte
        {0, 3, 0, 1},   // empty pieces between short ones
        {5, 13, 2},     // shorter and longer than a marker
        {length},       // one piece
    };
    for (const Kernel kernel : logic::scan::availableKernels())
        for (const std::string& marker : allMarkers())
            for (std::size_t at = 0; at + marker.size() <= length; ++at) {
                const std::string content = base.substr(0, at) + marker + base.substr(at + marker.size());
                const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
                for (const auto& sizes : cuts) {
                    logic::scan::MarkerSearch search(kernel);
                    search.add(nullptr, 0); // an empty piece with no bytes behind it
                    for (std::size_t done = 0, piece = 0; done < content.size(); ++piece) {
                        const std::size_t size = std::min(sizes[piece % sizes.size()], content.size() - done);
                        search.add(bytes + done, size);
                        done += size;
                    }
                    ASSERT_EQ(search.result(), wholeContentScan(content))
                        << marker << " at " << at << " in pieces of " << testing::PrintToString(sizes) << " with "
                        << logic::scan::kernelName(kernel);
                }
            }
}

// What a scan hands on is every byte of the file, in order, once.
TEST_F(DemoScannerTest, TheScanHandsOnEveryByteItReads)
{
    struct Collect : logic::ByteSink {
        std::string seen;
        void add(const unsigned char* data, std::size_t size) override
        {
            seen.append(reinterpret_cast<const char*>(data), size);
        }
    };
    std::mt19937 random(3);
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{300 * 1024}}) {
        const std::string content = noise(length, random) + "ETQW 1.4";
        const std::string path = folder.file("handed.ndm", content);
        for (const std::size_t chunk : {std::size_t{7}, logic::scan::kDefaultChunkSize}) {
            Collect collect;
            EXPECT_EQ(logic::scan::scanDemoInChunks(path, chunk, logic::scan::bestKernel(), &collect).version, "1.4");
            EXPECT_TRUE(collect.seen == content) << length << " bytes in chunks of " << chunk;
        }
    }
}

} // namespace
