// A demo's content fingerprint: cheap to take on a file of any size, and the
// same wherever the file is moved or whatever it is renamed to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace library {

// SHA-256 (FIPS 180-4), fed in pieces.
class Sha256 {
public:
    Sha256();
    void add(const void* data, std::size_t size);
    std::array<std::uint8_t, 32> finish();

private:
    void block(const std::uint8_t* data);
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
