// A demo's content fingerprint: cheap to take on a file of any size, and the
// same wherever the file is moved or whatever it is renamed to. It is made
// from the bytes of the scan's own pass over the demo, so that it costs no
// second open or read.
#pragma once

#include <DemoScanner.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// How much of each end of a demo the fingerprint hashes.
inline constexpr std::size_t kFingerprintSpan = 64 * 1024;

// The size as 16 hex digits, then the 128-bit XXH3 hash of the first and the
// last kFingerprintSpan bytes (of every byte when there are no more than
// twice that) as 32 hex digits. A hash made for speed: it tells moved files
// and copies apart from other demos, it is no defence against forgery.
inline constexpr std::size_t kFingerprintLength = 16 + 32;

// Takes the fingerprint from every byte of a demo given once, in order, in
// pieces of any size (a scan's chunks, an archive's decompressed entry).
class FingerprintBuilder : public logic::ByteSink {
public:
    enum class Engine {
        Portable, // any processor (SSE2 on x86-64)
        Avx2,     // the AVX2 instructions, when the processor has them
    };
    // The engines this processor can run, the portable one first. Every
    // engine gives the same fingerprints.
    static std::vector<Engine> availableEngines();

    // With the fastest engine this processor has.
    FingerprintBuilder();
    explicit FingerprintBuilder(Engine engine);
    ~FingerprintBuilder() override;
    FingerprintBuilder(const FingerprintBuilder&) = delete;
    FingerprintBuilder& operator=(const FingerprintBuilder&) = delete;

    void add(const unsigned char* data, std::size_t size) override;
    std::string finish();

private:
    struct Hash; // the XXH3 state and the engine's functions
    std::unique_ptr<Hash> hash_;
    std::uint64_t total_ = 0;
    // The last kFingerprintSpan bytes after the first span, as a ring.
    std::unique_ptr<unsigned char[]> tail_;
    std::size_t tailStart_ = 0;
    std::size_t tailSize_ = 0;
};

// The fingerprint of bytes held whole.
std::string fingerprintOf(std::string_view content);

// Whether a stored fingerprint is of this kind (an older catalogue's are
// not: their demos are read again to take it).
bool isCurrentFingerprint(std::string_view fingerprint);

} // namespace library
