// The marker search kernels. Every marker begins with one of a few two-byte
// prefixes; the vector kernels test 16, 32 or 64 positions at once for those
// prefixes and check the few candidates exactly.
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

constexpr bool markersFitTheLimit()
{
    for (const auto marker : kMarkers)
        if (marker.size() > kMarkerLengthLimit)
            return false;
    return true;
}
static_assert(markersFitTheLimit(), "MarkerSearch keeps the bytes around an edge in a buffer of this size");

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

// The markers at the candidate positions pos + i, one bit i per candidate.
// Not inlined: in the vector loops it would crowd their constants out of the
// registers, and candidates are rare.
[[gnu::noinline]] MarkerSet matchCandidates(const unsigned char* data, std::size_t size, std::size_t pos, std::uint64_t bits)
{
    MarkerSet found = 0;
    for (; bits; bits &= bits - 1)
        found |= matchAt(data, size, pos + static_cast<std::size_t>(std::countr_zero(bits)));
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
    for (; pos + 33 <= size; pos += 32)
        if (const std::uint32_t bits = sse2Candidates(data + pos, first, second)
                                       | sse2Candidates(data + pos + 16, first, second) << 16)
            found |= matchCandidates(data, size, pos, bits);
    return found | findPortable(data, size, pos);
}

#if defined(__GNUC__)
#define TORVANE_SCAN_SHUFFLE 1

// The shuffle kernels test both prefix bytes with two table lookups instead
// of one compare per prefix. Folded with kFold (ASCII letters made lower
// case), the first bytes of the prefixes differ in their low four bits, so a
// table indexed by the low four bits of a byte gives the only folded first
// byte a prefix can have there, and a second table the folded second byte
// that must follow it. A byte with its top bit set looks up 0 (the shuffle
// instructions' rule), and a folded byte is never 0. Folding lets through a
// few other letter cases ("Et"), which the exact check turns away.
constexpr unsigned char kFold = 0x20;

// Each table is repeated for every 16-byte lane of the widest vector: the
// shuffle instructions look up within a lane.
constexpr std::size_t kTableBytes = 32;

struct PairTables {
    alignas(kTableBytes) std::array<unsigned char, kTableBytes> first{};
    alignas(kTableBytes) std::array<unsigned char, kTableBytes> second{};
    bool fit = true; // every prefix has its own entry
};

constexpr PairTables makePairTables()
{
    PairTables tables;
    for (const auto& group : kGroups) {
        const unsigned char first = group.first | kFold;
        const unsigned char second = group.second | kFold;
        const std::size_t slot = first & 0x0F;
        if (first >= 0x80 || (tables.first[slot] != 0 && (tables.first[slot] != first || tables.second[slot] != second)))
            tables.fit = false;
        for (std::size_t lane = 0; lane < kTableBytes; lane += 16) {
            tables.first[lane + slot] = first;
            tables.second[lane + slot] = second;
        }
    }
    return tables;
}

constexpr PairTables kPairTables = makePairTables();
static_assert(kPairTables.fit, "the prefixes need a filter of their own");

// One byte 0xFF per candidate position among `at` to `at + 15`.
__attribute__((target("ssse3"))) inline __m128i ssse3Candidates(const unsigned char* at, __m128i firstTable,
                                                                 __m128i secondTable, __m128i fold)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i firstOk = _mm_cmpeq_epi8(_mm_shuffle_epi8(firstTable, a), _mm_or_si128(a, fold));
    const __m128i secondOk = _mm_cmpeq_epi8(_mm_shuffle_epi8(secondTable, a), _mm_or_si128(b, fold));
    return _mm_and_si128(firstOk, secondOk);
}

// One bit per byte of four consecutive candidate vectors.
inline std::uint64_t sse2Bits(__m128i c0, __m128i c1, __m128i c2, __m128i c3)
{
    const auto bits = [](__m128i c) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(c))}; };
    return bits(c0) | bits(c1) << 16 | bits(c2) << 32 | bits(c3) << 48;
}

__attribute__((target("ssse3"))) MarkerSet findSsse3(const unsigned char* data, std::size_t size)
{
    const __m128i firstTable = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairTables.first.data()));
    const __m128i secondTable = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairTables.second.data()));
    const __m128i fold = _mm_set1_epi8(static_cast<char>(kFold));
    MarkerSet found = 0;
    std::size_t pos = 0;
    // Each step reads data[pos, pos + 65); candidates are rare, so the four
    // vectors are tested together first.
    for (; pos + 65 <= size; pos += 64) {
        const __m128i c0 = ssse3Candidates(data + pos, firstTable, secondTable, fold);
        const __m128i c1 = ssse3Candidates(data + pos + 16, firstTable, secondTable, fold);
        const __m128i c2 = ssse3Candidates(data + pos + 32, firstTable, secondTable, fold);
        const __m128i c3 = ssse3Candidates(data + pos + 48, firstTable, secondTable, fold);
        const __m128i any = _mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3));
        if (_mm_movemask_epi8(any) != 0)
            found |= matchCandidates(data, size, pos, sse2Bits(c0, c1, c2, c3));
    }
    return found | findPortable(data, size, pos);
}

// As ssse3Candidates, 32 bytes at a time: one byte 0xFF per candidate.
__attribute__((target("avx2"))) inline __m256i avx2Candidates(const unsigned char* at, __m256i firstTable,
                                                               __m256i secondTable, __m256i fold)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i firstOk = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(firstTable, a), _mm256_or_si256(a, fold));
    const __m256i secondOk = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(secondTable, a), _mm256_or_si256(b, fold));
    return _mm256_and_si256(firstOk, secondOk);
}

// One bit per byte of two consecutive candidate vectors.
__attribute__((target("avx2"))) inline std::uint64_t avx2Bits(__m256i low, __m256i high)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low))
           | std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

__attribute__((target("avx2"))) MarkerSet findAvx2(const unsigned char* data, std::size_t size)
{
    const __m256i firstTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairTables.first.data()));
    const __m256i secondTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairTables.second.data()));
    const __m256i fold = _mm256_set1_epi8(static_cast<char>(kFold));
    MarkerSet found = 0;
    std::size_t pos = 0;
    // Each step reads data[pos, pos + 129); candidates are rare, so the four
    // vectors are tested together first.
    for (; pos + 129 <= size; pos += 128) {
        const __m256i c0 = avx2Candidates(data + pos, firstTable, secondTable, fold);
        const __m256i c1 = avx2Candidates(data + pos + 32, firstTable, secondTable, fold);
        const __m256i c2 = avx2Candidates(data + pos + 64, firstTable, secondTable, fold);
        const __m256i c3 = avx2Candidates(data + pos + 96, firstTable, secondTable, fold);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c2, c3));
        if (_mm256_testz_si256(any, any))
            continue;
        found |= matchCandidates(data, size, pos, avx2Bits(c0, c1));
        found |= matchCandidates(data, size, pos + 64, avx2Bits(c2, c3));
    }
    return found | findSsse3(data + pos, size - pos);
}

// The AVX-512 kernel needs no folding: its table lookup (VBMI) takes the low
// six bits of a byte, where the first bytes of the prefixes differ as they
// are. A place no prefix uses holds a byte whose low six bits are not the
// place's, which no byte looking it up can equal.
struct ExactPairTables {
    alignas(64) std::array<unsigned char, 64> first{};
    alignas(64) std::array<unsigned char, 64> second{};
    bool fit = true; // every first byte has its own place and a single second byte
};

constexpr ExactPairTables makeExactPairTables()
{
    ExactPairTables tables;
    std::array<bool, 64> used{};
    for (std::size_t slot = 0; slot < 64; ++slot)
        tables.first[slot] = static_cast<unsigned char>(slot ^ 1);
    for (const auto& group : kGroups) {
        const std::size_t slot = group.first & 0x3F;
        if (used[slot] && (tables.first[slot] != group.first || tables.second[slot] != group.second))
            tables.fit = false;
        used[slot] = true;
        tables.first[slot] = group.first;
        tables.second[slot] = group.second;
    }
    return tables;
}

constexpr ExactPairTables kExactPairTables = makeExactPairTables();
static_assert(kExactPairTables.fit, "the prefixes need a filter of their own");

// One bit per candidate position among `at` to `at + 63`.
__attribute__((target("avx512bw,avx512vbmi"))) inline std::uint64_t avx512Candidates(const unsigned char* at,
                                                                                     __m512i firstTable,
                                                                                     __m512i secondTable)
{
    const __m512i a = _mm512_loadu_si512(at);
    const __m512i b = _mm512_loadu_si512(at + 1);
    // The zero-masked lookup with every lane kept is the plain lookup, without
    // the plain intrinsic's false uninitialised-value warning in GCC 12.
    constexpr __mmask64 everyLane = ~__mmask64{0};
    const __m512i first = _mm512_maskz_permutexvar_epi8(everyLane, a, firstTable);
    const __m512i second = _mm512_maskz_permutexvar_epi8(everyLane, a, secondTable);
    return _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(first, a), second, b);
}

__attribute__((target("avx512bw,avx512vbmi"))) MarkerSet findAvx512(const unsigned char* data, std::size_t size)
{
    const __m512i firstTable = _mm512_load_si512(kExactPairTables.first.data());
    const __m512i secondTable = _mm512_load_si512(kExactPairTables.second.data());
    MarkerSet found = 0;
    std::size_t pos = 0;
    // Each step reads data[pos, pos + 129). Two masks per step and a single
    // test keep the loop short enough for its state to stay in registers.
    for (; pos + 129 <= size; pos += 128) {
        const std::uint64_t low = avx512Candidates(data + pos, firstTable, secondTable);
        const std::uint64_t high = avx512Candidates(data + pos + 64, firstTable, secondTable);
        if ((low | high) != 0)
            found |= matchCandidates(data, size, pos, low) | matchCandidates(data, size, pos + 64, high);
    }
    return found | findAvx2(data + pos, size - pos);
}

bool hasCpuFeature(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Ssse3:
        return __builtin_cpu_supports("ssse3");
    case Kernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case Kernel::Avx512:
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    default:
        return true;
    }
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
    case Kernel::Ssse3:
        return "ssse3";
    case Kernel::Avx2:
        return "avx2";
    case Kernel::Avx512:
        return "avx512";
    }
    return "?";
}

std::vector<Kernel> availableKernels()
{
    std::vector<Kernel> kernels{Kernel::Portable};
#ifdef TORVANE_SCAN_X86
    kernels.push_back(Kernel::Sse2);
#ifdef TORVANE_SCAN_SHUFFLE
    for (const Kernel kernel : {Kernel::Ssse3, Kernel::Avx2, Kernel::Avx512})
        if (hasCpuFeature(kernel))
            kernels.push_back(kernel);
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
#ifdef TORVANE_SCAN_SHUFFLE
    case Kernel::Ssse3:
        return findSsse3(data, size);
    case Kernel::Avx2:
        return findAvx2(data, size);
    case Kernel::Avx512:
        return findAvx512(data, size);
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
