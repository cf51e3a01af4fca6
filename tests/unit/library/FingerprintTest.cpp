// SHA-256 against the standard's own examples, and the content fingerprint
// of demo files.
#include "../TestFolder.h"

#include <Fingerprint.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct HashCase {
    std::string input;
    const char* digest;
};

std::string hexOf(const std::array<std::uint8_t, 32>& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const auto byte : digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Every engine this processor has, whole and in uneven pieces across the
// 64-byte blocks.
TEST(Sha256Test, GivesTheStandardDigests)
{
    const HashCase cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto engine : library::Sha256::availableEngines()) {
        SCOPED_TRACE("engine " + std::to_string(static_cast<int>(engine)));
        for (const HashCase& c : cases) {
            library::Sha256 whole(engine);
            whole.add(c.input.data(), c.input.size());
            EXPECT_EQ(hexOf(whole.finish()), c.digest) << c.input.size() << " bytes";
            library::Sha256 pieces(engine);
            for (std::size_t at = 0, step = 1; at < c.input.size(); at += step, step = step * 7 % 131 + 1)
                pieces.add(c.input.data() + at, std::min(step, c.input.size() - at));
            EXPECT_EQ(hexOf(pieces.finish()), c.digest) << c.input.size() << " bytes in pieces";
        }
    }
    EXPECT_EQ(library::sha256Hex("abc"), cases[1].digest);
}

// The engines agree on every length around the block and padding edges, on
// bytes of every value.
TEST(Sha256Test, EnginesAgree)
{
    const auto engines = library::Sha256::availableEngines();
    if (engines.size() < 2)
        GTEST_SKIP() << "this processor has one engine only";
    std::string data;
    for (std::size_t i = 0; i < 700; ++i)
        data += static_cast<char>((i * 131 + i / 7) & 0xff);
    for (std::size_t size = 0; size <= data.size(); ++size) {
        std::vector<std::string> digests;
        for (const auto engine : engines) {
            library::Sha256 hash(engine);
            hash.add(data.data(), size);
            digests.push_back(hexOf(hash.finish()));
        }
        ASSERT_EQ(digests.front(), digests.back()) << size << " bytes";
    }
}

// Returns a copy of `text` with the byte at `at` changed.
std::string changedAt(std::string text, std::size_t at)
{
    text[at] ^= 0x5a;
    return text;
}

TEST(FingerprintTest, FollowsTheEndsAndTheSizeOfTheContent)
{
    testfolder::TempFolder temp;
    const auto fingerprint = [&](const std::string& name, const std::string& content) {
        const std::string path = temp.file(name, content);
        std::string error;
        return library::fileFingerprint(path, content.size(), error);
    };
    std::string big(300 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 % 251);
    const std::string small = "ETQW 1.4 maps/valley";
    const std::size_t span = library::kFingerprintSpan;

    const std::string original = fingerprint("a.ndm", big);
    EXPECT_EQ(original.substr(0, 16), "000000000004b000");
    EXPECT_EQ(original.size(), 16u + 64u);
    // Another name, another folder: the same content gives the same fingerprint.
    EXPECT_EQ(fingerprint("elsewhere/b.ndm", big), original);
    // A change in either end, or of the size, tells the files apart.
    EXPECT_NE(fingerprint("first.ndm", changedAt(big, 0)), original);
    EXPECT_NE(fingerprint("head-end.ndm", changedAt(big, span - 1)), original);
    EXPECT_NE(fingerprint("tail-start.ndm", changedAt(big, big.size() - span)), original);
    EXPECT_NE(fingerprint("last.ndm", changedAt(big, big.size() - 1)), original);
    EXPECT_NE(fingerprint("longer.ndm", big + big.substr(big.size() - 1)), original);
    // The middle is not read: that is what keeps it cheap on big demos.
    EXPECT_EQ(fingerprint("middle.ndm", changedAt(big, big.size() / 2)), original);

    // Small files: the whole content once.
    EXPECT_EQ(fingerprint("small.ndm", small), "0000000000000014" + library::sha256Hex(small));
    EXPECT_NE(fingerprint("small2.ndm", changedAt(small, small.size() - 1)),
              fingerprint("small3.ndm", small));
    // Just above the span the two ends overlap.
    const std::string justAbove = big.substr(0, span + 1);
    EXPECT_EQ(fingerprint("just-above.ndm", justAbove),
              "0000000000010001" + library::sha256Hex(justAbove.substr(0, span) + justAbove.substr(1)));
}

TEST(FingerprintTest, MissingFileGivesNoneAndTheReason)
{
    testfolder::TempFolder temp;
    std::string error;
    EXPECT_EQ(library::fileFingerprint(temp.at("missing.ndm"), 10, error), "");
    EXPECT_NE(error, "");
}

} // namespace
