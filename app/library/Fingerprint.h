// A demo's content fingerprint: cheap to take on a file of any size, and the
// same wherever the file is moved or whatever it is renamed to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// SHA-256 (FIPS 180-4), fed in pieces.
class Sha256 {
public:
    enum class Engine {
        Portable,      // plain C++, any processor
        ShaExtensions, // the x86 SHA instructions, when the processor has them
    };
    // The engines this processor can run, the portable one first.
    static std::vector<Engine> availableEngines();

    // With the fastest engine this processor has.
    Sha256();
    explicit Sha256(Engine engine);
    void add(const void* data, std::size_t size);
    std::array<std::uint8_t, 32> finish();

private:
    using Blocks = void (*)(std::uint32_t* state, const std::uint8_t* data, std::size_t count);
    Blocks blocks_;
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t totalBytes_ = 0;
};

// The digest of `data` in lower-case hex.
std::string sha256Hex(std::string_view data);

// How much of each end of a file the fingerprint reads.
inline constexpr std::size_t kFingerprintSpan = 64 * 1024;

// The file's size as 16 hex digits followed by the SHA-256 of its first and
// its last kFingerprintSpan bytes (the whole file once when it is no larger
// than that). "" when the file cannot be opened or read; `error` then holds
// the system's text.
std::string fileFingerprint(const std::string& path, std::uint64_t size, std::string& error);

} // namespace library
