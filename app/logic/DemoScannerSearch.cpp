// The marker search kernels. Every marker begins with one of a few two-byte
// prefixes; the vector kernels compare 16 or 32 positions at once against
// those prefixes and check the few candidates exactly.
#include "DemoScannerSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(_M_X64)
#define TORVANE_SCAN_X86 1
#include <immintrin.h>
#endif

namespace logic::scan {

namespace {

constexpr std::array<std::string_view, kMarkerCount> makeMarkers()
{
    std::array<std::string_view, kMarkerCount> markers{};
    std::size_t i = 0;
    for (const auto& m : kModMarkers)
        markers[i++] = m.marker;
    for (const auto& m : kVersionMarkers)
        markers[i++] = m.marker;
    for (const auto& m : kMapMarkers)
        markers[i++] = m.marker;
    return markers;
}

constexpr auto kMarkers = makeMarkers();

constexpr bool markersAreSearchable()
{
    // Two bytes at least, for the prefix filter; no 0x00 or 0xA4, so that the
    // bytes as read and the text with zero bytes shown as 0xA4 match alike.
    for (const auto marker : kMarkers) {
        if (marker.size() < 2)
            return false;
        for (const char c : marker)
            if (c == '\0' || static_cast<unsigned char>(c) == 0xA4)
                return false;
    }
    return true;
}
static_assert(markersAreSearchable());

// The markers that share one two-byte prefix.
struct PrefixGroup {
    unsigned char first = 0;
    unsigned char second = 0;
    MarkerSet members = 0;
};

struct PrefixGroups {
    std::array<PrefixGroup, kMarkerCount> groups{};
    std::size_t count = 0;
};

constexpr PrefixGroups groupByPrefix()
{
    PrefixGroups result;
    for (std::size_t i = 0; i < kMarkerCount; ++i) {
        const auto first = static_cast<unsigned char>(kMarkers[i][0]);
        const auto second = static_cast<unsigned char>(kMarkers[i][1]);
        std::size_t g = 0;
        while (g < result.count
               && (result.groups[g].first != first || result.groups[g].second != second))
            ++g;
        if (g == result.count)
            result.groups[result.count++] = {first, second, 0};
        result.groups[g].members |= MarkerSet{1} << i;
    }
    return result;
}

constexpr std::size_t kGroupCount = groupByPrefix().count;

constexpr std::array<PrefixGroup, kGroupCount> makeGroups()
{
    std::array<PrefixGroup, kGroupCount> groups{};
    std::copy_n(groupByPrefix().groups.begin(), kGroupCount, groups.begin());
    return groups;
}

constexpr auto kGroups = makeGroups();

constexpr std::array<bool, 256> makeFirstBytes()
{
    std::array<bool, 256> first{};
    for (const auto& group : kGroups)
        first[group.first] = true;
    return first;
}

constexpr auto kIsFirstByte = makeFirstBytes();

// The markers that begin at `pos` and end inside data[0, size); pos + 1 < size.
inline MarkerSet matchAt(const unsigned char* data, std::size_t size, std::size_t pos)
{
    for (const auto& group : kGroups) {
        if (data[pos] != group.first || data[pos + 1] != group.second)
            continue;
        MarkerSet found = 0;
        for (MarkerSet members = group.members; members; members &= members - 1) {
            const int i = std::countr_zero(members);
            const std::string_view marker = kMarkers[i];
            if (marker.size() <= size - pos && std::memcmp(data + pos, marker.data(), marker.size()) == 0)
                found |= MarkerSet{1} << i;
        }
        return found;
    }
    return 0;
}

// Byte by byte from `pos`; also the tail of the vector kernels.
MarkerSet findPortable(const unsigned char* data, std::size_t size, std::size_t pos)
{
    MarkerSet found = 0;
    for (; pos + 1 < size; ++pos)
        if (kIsFirstByte[data[pos]])
            found |= matchAt(data, size, pos);
    return found;
}

#ifdef TORVANE_SCAN_X86

// Candidate positions of one vector step, one bit per byte: the bytes at
// `at` and `at + 1` equal the two bytes of a group's prefix.
inline unsigned sse2Candidates(const unsigned char* at, const __m128i* first, const __m128i* second)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    __m128i hit = _mm_setzero_si128();
#pragma GCC unroll 16
    for (std::size_t g = 0; g < kGroupCount; ++g)
        hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(a, first[g]), _mm_cmpeq_epi8(b, second[g])));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

MarkerSet findSse2(const unsigned char* data, std::size_t size)
{
    __m128i first[kGroupCount];
    __m128i second[kGroupCount];
    for (std::size_t g = 0; g < kGroupCount; ++g) {
        first[g] = _mm_set1_epi8(static_cast<char>(kGroups[g].first));
        second[g] = _mm_set1_epi8(static_cast<char>(kGroups[g].second));
    }
    MarkerSet found = 0;
    std::size_t pos = 0;
    // Each step reads data[pos, pos + 33).
    for (; pos + 33 <= size; pos += 32) {
        std::uint32_t bits = sse2Candidates(data + pos, first, second)
                             | sse2Candidates(data + pos + 16, first, second) << 16;
        for (; bits; bits &= bits - 1)
            found |= matchAt(data, size, pos + std::countr_zero(bits));
    }
    return found | findPortable(data, size, pos);
}

#if defined(__GNUC__)
#define TORVANE_SCAN_AVX2 1

__attribute__((target("avx2"))) inline std::uint32_t avx2Candidates(const unsigned char* at,
                                                                  const __m256i* first,
                                                                  const __m256i* second)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    __m256i hit = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (std::size_t g = 0; g < kGroupCount; ++g)
        hit = _mm256_or_si256(hit, _mm256_and_si256(_mm256_cmpeq_epi8(a, first[g]),
                                                    _mm256_cmpeq_epi8(b, second[g])));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
}

__attribute__((target("avx2"))) MarkerSet findAvx2(const unsigned char* data, std::size_t size)
{
    __m256i first[kGroupCount];
    __m256i second[kGroupCount];
    for (std::size_t g = 0; g < kGroupCount; ++g) {
        first[g] = _mm256_set1_epi8(static_cast<char>(kGroups[g].first));
        second[g] = _mm256_set1_epi8(static_cast<char>(kGroups[g].second));
    }
    MarkerSet found = 0;
    std::size_t pos = 0;
    // Each step reads data[pos, pos + 65).
    for (; pos + 65 <= size; pos += 64) {
        std::uint64_t bits = avx2Candidates(data + pos, first, second)
                             | std::uint64_t{avx2Candidates(data + pos + 32, first, second)} << 32;
        for (; bits; bits &= bits - 1)
            found |= matchAt(data, size, pos + std::countr_zero(bits));
    }
    _mm256_zeroupper();
    return found | findPortable(data, size, pos);
}

bool hasAvx2()
{
    return __builtin_cpu_supports("avx2");
}

#endif
#endif

} // namespace

std::size_t longestMarkerLength()
{
    std::size_t longest = 0;
    for (const auto marker : kMarkers)
        longest = std::max(longest, marker.size());
    return longest;
}

const char* kernelName(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Portable:
        return "portable";
    case Kernel::Sse2:
        return "sse2";
    case Kernel::Avx2:
        return "avx2";
    }
    return "?";
}

std::vector<Kernel> availableKernels()
{
    std::vector<Kernel> kernels{Kernel::Portable};
#ifdef TORVANE_SCAN_X86
    kernels.push_back(Kernel::Sse2);
#ifdef TORVANE_SCAN_AVX2
    if (hasAvx2())
        kernels.push_back(Kernel::Avx2);
#endif
#endif
    return kernels;
}

Kernel bestKernel()
{
    static const Kernel best = availableKernels().back();
    return best;
}

MarkerSet findMarkers(Kernel kernel, const unsigned char* data, std::size_t size)
{
    switch (kernel) {
#ifdef TORVANE_SCAN_X86
    case Kernel::Sse2:
        return findSse2(data, size);
#ifdef TORVANE_SCAN_AVX2
    case Kernel::Avx2:
        return findAvx2(data, size);
#endif
#endif
    default:
        return findPortable(data, size, 0);
    }
}

DemoScan resultOf(MarkerSet found)
{
    DemoScan scan;
    std::size_t bit = 0;
    for (const auto& m : kModMarkers)
        if (found & (MarkerSet{1} << bit++))
            scan.mod = m.marker;
    for (const auto& m : kVersionMarkers)
        if (found & (MarkerSet{1} << bit++))
            scan.version = m.version;
    for (std::size_t i = 0; i < kMapMarkers.size(); ++i)
        if (found & (MarkerSet{1} << bit++))
            scan.maps.push_back(i);
    return scan;
}

} // namespace logic::scan
