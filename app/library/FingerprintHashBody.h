// The body of one build of fingerprinthash::Functions, included by one source
// file per instruction set with XXH_INLINE_ALL, so that every XXH3 function
// is private to that file and compiled for its instructions only. It uses no
// C++ library header: an inline function of one (a template, placement new)
// would be shared by every file and could be taken from the AVX2 build.
#pragma once

#include "FingerprintHash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace library::fingerprinthash {
namespace {

static_assert(sizeof(XXH3_state_t) <= sizeof(State) && alignof(XXH3_state_t) <= alignof(State));

// XXH3_state_t is a plain C struct: the bytes hold one once reset.
XXH3_state_t& xxh3(State& state)
{
    return *reinterpret_cast<XXH3_state_t*>(state.bytes);
}

const XXH3_state_t& xxh3(const State& state)
{
    return *reinterpret_cast<const XXH3_state_t*>(state.bytes);
}

void reset(State& state)
{
    XXH3_128bits_reset(&xxh3(state));
}

void update(State& state, const void* data, std::size_t size)
{
    XXH3_128bits_update(&xxh3(state), data, size);
}

void digest(const State& state, std::uint64_t& high, std::uint64_t& low)
{
    const XXH128_hash_t value = XXH3_128bits_digest(&xxh3(state));
    high = value.high64;
    low = value.low64;
}

constexpr Functions kFunctions{reset, update, digest};

} // namespace
} // namespace library::fingerprinthash
