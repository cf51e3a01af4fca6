#include "Fingerprint.h"

#include <platform/Platform.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#define TORVANE_SHA_X86 1
#include <immintrin.h>
#endif

namespace library {

namespace {

constexpr std::array<std::uint32_t, 64> kRounds{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t rotateRight(std::uint32_t x, unsigned n)
{
    return (x >> n) | (x << (32 - n));
}

std::string hex(const std::uint8_t* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Reads exactly `size` bytes (fewer only at the end of the file).
bool readFully(platform::InputFile& file, std::uint8_t* buffer, std::size_t size, std::size_t& got,
               std::string& error)
{
    got = 0;
    while (got < size) {
        const long long n = file.read(buffer + got, size - got, error);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void portableBlocks(std::uint32_t* state, const std::uint8_t* data, std::size_t count)
{
    for (; count > 0; --count, data += 64) {
        std::array<std::uint32_t, 64> w;
        for (std::size_t i = 0; i < 16; ++i)
            w[i] = (std::uint32_t(data[4 * i]) << 24) | (std::uint32_t(data[4 * i + 1]) << 16)
                | (std::uint32_t(data[4 * i + 2]) << 8) | std::uint32_t(data[4 * i + 3]);
        for (std::size_t i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25))
                + ((e & f) ^ (~e & g)) + kRounds[i] + w[i];
            const std::uint32_t t2 = (rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22))
                + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef TORVANE_SHA_X86

// The same with the SHA instructions, four rounds per step. They keep the
// eight working words as two vectors, ABEF and CDGH.
__attribute__((target("sha,sse4.1"))) void shaExtensionBlocks(std::uint32_t* state, const std::uint8_t* data,
                                                              std::size_t count)
{
    const __m128i bigEndian = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

    for (; count > 0; --count, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i words[4]; // the message words of the last four steps, step % 4
        for (int step = 0; step < 16; ++step) {
            __m128i& w = words[step % 4];
            if (step < 4) {
                w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * step)),
                                     bigEndian);
            } else {
                const __m128i& previous = words[(step - 1) % 4];
                const __m128i sevenBack = _mm_alignr_epi8(previous, words[(step - 2) % 4], 4);
                w = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w, words[(step - 3) % 4]), sevenBack),
                                         previous);
            }
            __m128i roundInput =
                _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRounds.data() + 4 * step)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, roundInput);
            roundInput = _mm_shuffle_epi32(roundInput, 0x0e);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, roundInput);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

void shaExtensionBlocks(std::uint32_t*, const std::uint8_t*, std::size_t) {}

#endif

} // namespace

Sha256::Sha256() : Sha256(availableEngines().back()) {}

Sha256::Sha256(Engine engine)
    : blocks_(engine == Engine::ShaExtensions ? shaExtensionBlocks : portableBlocks),
      state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
#ifndef TORVANE_SHA_X86
    if (engine == Engine::ShaExtensions)
        throw std::invalid_argument("Sha256: no SHA instructions on this build");
#endif
}

std::vector<Sha256::Engine> Sha256::availableEngines()
{
    std::vector<Engine> engines{Engine::Portable};
#ifdef TORVANE_SHA_X86
    if (__builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1"))
        engines.push_back(Engine::ShaExtensions);
#endif
    return engines;
}

void Sha256::add(const void* data, std::size_t size)
{
    auto bytes = static_cast<const std::uint8_t*>(data);
    totalBytes_ += size;
    if (pendingSize_ > 0) {
        const std::size_t taken = std::min(size, pending_.size() - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, bytes, taken);
        pendingSize_ += taken;
        bytes += taken;
        size -= taken;
        if (pendingSize_ < pending_.size())
            return;
        blocks_(state_.data(), pending_.data(), 1);
        pendingSize_ = 0;
    }
    blocks_(state_.data(), bytes, size / 64);
    bytes += size / 64 * 64;
    size %= 64;
    std::memcpy(pending_.data(), bytes, size);
    pendingSize_ = size;
}

std::array<std::uint8_t, 32> Sha256::finish()
{
    const std::uint64_t bits = totalBytes_ * 8;
    const std::uint8_t one = 0x80;
    add(&one, 1);
    const std::uint8_t zero = 0;
    while (pendingSize_ != 56)
        add(&zero, 1);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    add(length, 8);
    std::array<std::uint8_t, 32> digest;
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * k));
    return digest;
}

std::string sha256Hex(std::string_view data)
{
    Sha256 hash;
    hash.add(data.data(), data.size());
    const auto digest = hash.finish();
    return hex(digest.data(), digest.size());
}

std::string fileFingerprint(const std::string& path, std::uint64_t size, std::string& error)
{
    platform::InputFile file;
    if (!file.open(path, error))
        return {};
    std::vector<std::uint8_t> buffer(kFingerprintSpan);
    Sha256 hash;
    std::size_t got = 0;
    if (!readFully(file, buffer.data(), buffer.size(), got, error))
        return {};
    hash.add(buffer.data(), got);
    if (size > kFingerprintSpan) {
        if (!file.seek(size - kFingerprintSpan, error)
            || !readFully(file, buffer.data(), buffer.size(), got, error))
            return {};
        hash.add(buffer.data(), got);
    }
    char sizeDigits[17];
    std::snprintf(sizeDigits, sizeof sizeDigits, "%016llx", static_cast<unsigned long long>(size));
    const auto digest = hash.finish();
    return sizeDigits + hex(digest.data(), digest.size());
}

} // namespace library
