// The content fingerprint of demos: the same for the same bytes however
// they come, different when a hashed byte or the size differs.
#include "LibraryFixture.h"

#include <Fingerprint.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using library::kFingerprintSpan;
using librarytest::LibraryFixture;

std::string patterned(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>(i * 31 % 251);
    return content;
}

std::string changedAt(std::string text, std::size_t at)
{
    text[at] ^= 0x5a;
    return text;
}

using Engine = library::FingerprintBuilder::Engine;

// The fingerprint of `content` given in pieces of the sizes listed, in turn.
std::string inPieces(const std::string& content, const std::vector<std::size_t>& sizes, Engine engine)
{
    library::FingerprintBuilder builder(engine);
    builder.add(nullptr, 0); // an empty piece with no bytes behind it
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
    for (std::size_t done = 0, piece = 0; done < content.size(); ++piece) {
        const std::size_t size = std::min(sizes[piece % sizes.size()], content.size() - done);
        builder.add(bytes + done, size);
        done += size;
    }
    return builder.finish();
}

TEST(FingerprintTest, IsTheSizeAndTheXxh3OfTheBytes)
{
    // XXH3's own 128-bit value of no bytes, and of a few, on every engine.
    for (const Engine engine : library::FingerprintBuilder::availableEngines()) {
        EXPECT_EQ(inPieces("", {1}, engine), "0000000000000000" "99aa06d3014798d86001c324468d497f");
        EXPECT_EQ(inPieces("a", {1}, engine), "0000000000000001" "a96faf705af16834e6c632b61e964e1f");
    }
    EXPECT_EQ(library::fingerprintOf(""), "0000000000000000" "99aa06d3014798d86001c324468d497f");
    const std::string big = library::fingerprintOf(patterned(300 * 1024));
    EXPECT_EQ(big.size(), library::kFingerprintLength);
    EXPECT_EQ(big.substr(0, 16), "000000000004b000");
    EXPECT_TRUE(library::isCurrentFingerprint(big));
    // What an older catalogue holds: the size and a SHA-256.
    EXPECT_FALSE(library::isCurrentFingerprint("000000000004b000" + std::string(64, 'a')));
    EXPECT_FALSE(library::isCurrentFingerprint(""));
}

// However the bytes are cut (a scan's chunks, an archive's pieces), and on
// whichever engine, the fingerprint is the one of the whole content.
TEST(FingerprintTest, PiecesOfAnySizeGiveTheWholeContentsFingerprint)
{
    const std::vector<std::vector<std::size_t>> cuts = {
        {1000}, {1, 7, 4096}, {kFingerprintSpan}, {kFingerprintSpan - 1, 2}, {kFingerprintSpan + 1},
        {3 * kFingerprintSpan}, {0, 65535, 0, 3},
    };
    for (const std::size_t size : {std::size_t{0}, std::size_t{10}, kFingerprintSpan, 2 * kFingerprintSpan,
                                   2 * kFingerprintSpan + 1, 5 * kFingerprintSpan + 333}) {
        const std::string content = patterned(size);
        const std::string whole = library::fingerprintOf(content);
        for (const Engine engine : library::FingerprintBuilder::availableEngines())
            for (const auto& sizes : cuts)
                EXPECT_EQ(inPieces(content, sizes, engine), whole)
                    << size << " bytes in pieces of " << testing::PrintToString(sizes) << " on engine "
                    << static_cast<int>(engine);
    }
}

TEST(FingerprintTest, TellsApartWhatDiffersInTheEndsOrTheSize)
{
    const std::string big = patterned(300 * 1024);
    const std::string original = library::fingerprintOf(big);
    struct Case {
        const char* what;
        std::string content;
        bool same;
    };
    const Case cases[] = {
        {"first byte", changedAt(big, 0), false},
        {"last byte of the first span", changedAt(big, kFingerprintSpan - 1), false},
        {"first byte of the last span", changedAt(big, big.size() - kFingerprintSpan), false},
        {"last byte", changedAt(big, big.size() - 1), false},
        {"one byte more", big + big.substr(big.size() - 1), false},
        {"one byte less", big.substr(0, big.size() - 1), false},
        // The middle is not hashed: that is what keeps it cheap on big demos.
        {"middle", changedAt(big, big.size() / 2), true},
        {"just before the last span", changedAt(big, big.size() - kFingerprintSpan - 1), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(library::fingerprintOf(c.content) == original, c.same) << c.what;

    // Up to twice the span every byte counts.
    const std::string small = patterned(2 * kFingerprintSpan);
    EXPECT_NE(library::fingerprintOf(changedAt(small, kFingerprintSpan)), library::fingerprintOf(small));
}

// The sync's fingerprint comes from the scan's pass over the file.
TEST(FingerprintTest, TheScansPassGivesTheFingerprintOfTheFile)
{
    testfolder::TempFolder temp;
    for (const std::size_t size : {std::size_t{0}, std::size_t{5000}, 700 * std::size_t{1024}}) {
        const std::string content = patterned(size) + "ETQW 1.4";
        library::FingerprintBuilder builder;
        EXPECT_EQ(logic::scanDemo(temp.file("a/demo.ndm", content), &builder).version, "1.4");
        EXPECT_EQ(builder.finish(), library::fingerprintOf(content)) << size;
    }
}

// A catalogue whose fingerprints are of the older kind (size and SHA-256)
// takes the new ones at its next sync, every row keeping its player data.
TEST_F(LibraryFixture, AnOlderFingerprintIsTakenAgainWithThePlayersDataKept)
{
    demo("a.ndm", "ETQW 1.4 maps/ark");
    demo("copy/a.ndm", "ETQW 1.4 maps/ark");
    demo("b.ndm", "ETQW 1.3");
    open();
    sync();
    auto before = rowsByPath();
    ASSERT_TRUE(catalogue->setNote({before.at("a.ndm").id}, "la bonne"));
    ASSERT_TRUE(catalogue->setFavourite({before.at("b.ndm").id}, true));
    catalogue.reset();
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &connection), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(connection, "UPDATE demo SET fingerprint = substr(fingerprint, 1, 16) || printf('%064x', id)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(connection);

    open();
    EXPECT_EQ(sync().scanned, 3u);
    const auto after = rowsByPath();
    ASSERT_EQ(after.size(), 3u);
    for (const auto& [path, row] : after) {
        EXPECT_TRUE(library::isCurrentFingerprint(row.fingerprint)) << path;
        EXPECT_EQ(row.id, before.at(path).id) << path;
    }
    EXPECT_EQ(after.at("a.ndm").fingerprint, after.at("copy/a.ndm").fingerprint);
    EXPECT_EQ(after.at("a.ndm").note, "la bonne");
    EXPECT_EQ(after.at("copy/a.ndm").note, "");
    EXPECT_TRUE(after.at("b.ndm").favourite);
    // Taken once: the next sync reads nothing.
    EXPECT_EQ(sync().scanned, 0u);
}

} // namespace
