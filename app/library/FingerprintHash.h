// The XXH3 hash behind the fingerprint, built more than once: for any
// processor of the platform, and with the AVX2 instructions where the
// compiler can make them, chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace library::fingerprinthash {

// XXH3's state is 576 bytes aligned on 64; kept opaque here so that this
// header needs no xxhash.h.
struct alignas(64) State {
    unsigned char bytes[640];
};

struct Functions {
    void (*reset)(State& state);
    void (*update)(State& state, const void* data, std::size_t size);
    // The 128-bit value, high half first.
    void (*digest)(const State& state, std::uint64_t& high, std::uint64_t& low);
};

// For any processor of the platform (SSE2 on x86-64).
const Functions& portable();
// Built with AVX2, for processors that have it; nullptr where this build
// has no such engine. Data, not a call: nothing built with AVX2 runs before
// the processor is known to have it.
extern const Functions* const kAvx2;

} // namespace library::fingerprinthash
