#include "PixelCodes.h"

#include <immintrin.h>
#include <algorithm>
#include <cstdint>

namespace painter {

// For each of `count` points, given as x, y pairs from `values`, its pixel
// in a box of at most 8 x 8: the column is how many of the seven `across`
// starts the coordinate at `acrossOffset` (0: x, 1: y) reaches, the row
// likewise; the code is column + 8 row. Returns the codes met, as bits.
// Small chains and placed cells send every point through here, so the two
// kinds of points below are built for the vector units too.
template <typename Value>
inline __attribute__((always_inline)) uint64_t ComputePixelCodes(const Value *values, size_t count,
                                                                 int acrossOffset, int downOffset,
                                                                 const int32_t *across, const int32_t *down,
                                                                 uint8_t *codes)
{
    const Value *a = values + acrossOffset;
    const Value *d = values + downOffset;
    const int32_t a0 = across[0], a1 = across[1], a2 = across[2], a3 = across[3], a4 = across[4],
                  a5 = across[5], a6 = across[6];
    const int32_t d0 = down[0], d1 = down[1], d2 = down[2], d3 = down[3], d4 = down[4], d5 = down[5],
                  d6 = down[6];
    for (size_t k = 0; k < count; ++k) {
        const int32_t x = a[2 * k], y = d[2 * k];
        const int column = (x >= a0) + (x >= a1) + (x >= a2) + (x >= a3) + (x >= a4) + (x >= a5) + (x >= a6);
        const int row = (y >= d0) + (y >= d1) + (y >= d2) + (y >= d3) + (y >= d4) + (y >= d5) + (y >= d6);
        codes[k] = static_cast<uint8_t>(column | row << 3);
    }
    uint64_t met[4] = {};
    size_t k = 0;
    for (; k + 4 <= count; k += 4)
        for (int i = 0; i < 4; ++i)
            met[i] |= uint64_t(1) << codes[k + i];
    for (; k < count; ++k)
        met[0] |= uint64_t(1) << codes[k];
    return met[0] | met[1] | met[2] | met[3];
}

// Points of a layout's own coordinates.
__attribute__((target_clones("avx2", "default"))) uint64_t PixelCodes(const int32_t *values, size_t count,
                                                                       int acrossOffset, int downOffset,
                                                                       const int32_t *across, const int32_t *down,
                                                                       uint8_t *codes)
{
    return ComputePixelCodes(values, count, acrossOffset, downOffset, across, down, codes);
}

// Points kept as 16-bit offsets (see LeafShapes), with starts given as
// offsets too.
__attribute__((target_clones("avx2", "default"))) uint64_t PixelCodes16Generic(const uint16_t *values, size_t count,
                                                                                int acrossOffset, int downOffset,
                                                                                const int32_t *across,
                                                                                const int32_t *down, uint8_t *codes)
{
    return ComputePixelCodes(values, count, acrossOffset, downOffset, across, down, codes);
}

// An offset reaches a start s when it exceeds s - 1, compared as signed
// 16-bit numbers with the top bit flipped; a start of 0 is reached by every
// offset (counted in `reached`) and one beyond 65,535 by none.
inline int16_t StartThreshold(int32_t start, int &reached)
{
    if (start <= 0) {
        ++reached;
        return 0x7fff;
    }
    const uint16_t below = static_cast<uint16_t>(std::min<int32_t>(start, 0x10000) - 1);
    return static_cast<int16_t>(below ^ 0x8000);
}

// The codes of 16 points (see PixelCodesAvx2), given as x, y pairs of
// 16-bit offsets: points 0 to 7 in `first`, 8 to 15 in `second`.
__attribute__((target("avx2"))) inline __m128i CodesOf16(__m256i first, __m256i second, int acrossOffset,
                                                          int downOffset, const __m256i *acrossAt,
                                                          const __m256i *downAt, __m256i columnFrom, __m256i rowFrom)
{
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    // The x and the y of the 16 points, in order.
    const __m256i xs = _mm256_permute4x64_epi64(
        _mm256_packus_epi32(_mm256_and_si256(first, low16), _mm256_and_si256(second, low16)), 0xd8);
    const __m256i ys = _mm256_permute4x64_epi64(
        _mm256_packus_epi32(_mm256_srli_epi32(first, 16), _mm256_srli_epi32(second, 16)), 0xd8);
    const __m256i a = _mm256_xor_si256(acrossOffset ? ys : xs, flip);
    const __m256i d = _mm256_xor_si256(downOffset ? ys : xs, flip);
    __m256i column = columnFrom, row = rowFrom;
    for (int i = 0; i < 7; ++i) {
        column = _mm256_sub_epi16(column, _mm256_cmpgt_epi16(a, acrossAt[i]));
        row = _mm256_sub_epi16(row, _mm256_cmpgt_epi16(d, downAt[i]));
    }
    const __m256i code = _mm256_or_si256(column, _mm256_slli_epi16(row, 3));
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(code, _mm256_setzero_si256()), 0xd8));
}

// 16 points from `values` as x, y pairs of 16-bit offsets: as they are, or
// for 32-bit coordinates, less `base` (x, y pairs), which leaves each
// within 16 bits.
template <typename Value>
__attribute__((target("avx2"))) inline void LoadPairs16(const Value *values, __m256i base, __m256i &first,
                                                       __m256i &second)
{
    if constexpr (std::is_same<Value, uint16_t>::value) {
        first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values));
        second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + 16));
    } else {
        __m256i part[4];
        for (int i = 0; i < 4; ++i)
            part[i] = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + 8 * i)), base);
        first = _mm256_permute4x64_epi64(_mm256_packus_epi32(part[0], part[1]), 0xd8);
        second = _mm256_permute4x64_epi64(_mm256_packus_epi32(part[2], part[3]), 0xd8);
    }
}

// ComputePixelCodes on the vector units, 16 points at a time in 16-bit
// lanes, twice as many as the compiler makes of its loop: for 16-bit
// offsets, or for 32-bit coordinates each within 65,534 of (xBase, yBase),
// with starts of the same kind.
template <typename Value>
__attribute__((target("avx2"))) uint64_t PixelCodesAvx2(const Value *values, size_t count, int acrossOffset,
                                                          int downOffset, int32_t xBase, int32_t yBase,
                                                          const int32_t *across, const int32_t *down, uint8_t *codes)
{
    const int32_t acrossBase = acrossOffset ? yBase : xBase, downBase = downOffset ? yBase : xBase;
    int acrossReached = 0, downReached = 0;
    __m256i acrossAt[7], downAt[7];
    for (int i = 0; i < 7; ++i) {
        acrossAt[i] = _mm256_set1_epi16(StartThreshold(StartOffset(across[i], acrossBase), acrossReached));
        downAt[i] = _mm256_set1_epi16(StartThreshold(StartOffset(down[i], downBase), downReached));
    }
    const __m256i columnFrom = _mm256_set1_epi16(static_cast<int16_t>(acrossReached));
    const __m256i rowFrom = _mm256_set1_epi16(static_cast<int16_t>(downReached));
    const __m256i base = _mm256_setr_epi32(xBase, yBase, xBase, yBase, xBase, yBase, xBase, yBase);
    const __m256i one = _mm256_set1_epi64x(1);
    __m256i met = _mm256_setzero_si256();
    __m256i first, second;
    size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        LoadPairs16(values + 2 * k, base, first, second);
        const __m128i blockCodes =
            CodesOf16(first, second, acrossOffset, downOffset, acrossAt, downAt, columnFrom, rowFrom);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(codes + k), blockCodes);
        met = _mm256_or_si256(met, _mm256_sllv_epi64(one, _mm256_cvtepu8_epi64(blockCodes)));
        met = _mm256_or_si256(met, _mm256_sllv_epi64(one, _mm256_cvtepu8_epi64(_mm_srli_si128(blockCodes, 4))));
        met = _mm256_or_si256(met, _mm256_sllv_epi64(one, _mm256_cvtepu8_epi64(_mm_srli_si128(blockCodes, 8))));
        met = _mm256_or_si256(met, _mm256_sllv_epi64(one, _mm256_cvtepu8_epi64(_mm_srli_si128(blockCodes, 12))));
    }
    uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes), met);
    uint64_t bits = lanes[0] | lanes[1] | lanes[2] | lanes[3];
    if (k < count) {
        // The last few through a copy of 16, of which only they count.
        Value rest[32];
        for (int i = 0; i < 32; i += 2) {
            rest[i] = static_cast<Value>(xBase);
            rest[i + 1] = static_cast<Value>(yBase);
        }
        std::copy(values + 2 * k, values + 2 * count, rest);
        LoadPairs16(rest, base, first, second);
        uint8_t restCodes[16];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(restCodes),
                         CodesOf16(first, second, acrossOffset, downOffset, acrossAt, downAt, columnFrom, rowFrom));
        for (size_t i = 0; i < count - k; ++i) {
            codes[k + i] = restCodes[i];
            bits |= uint64_t(1) << restCodes[i];
        }
    }
    return bits;
}

// Lanes 2i and 2i + 1 of two registers of 32 x, y pairs: the x and the y
// of point i.
alignas(64) constexpr int16_t kEvenLanes[32] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
                                                32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62};
alignas(64) constexpr int16_t kOddLanes[32] = {1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31,
                                               33, 35, 37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 61, 63};

// PixelCodesAvx2 for 16-bit offsets, 32 points at a time in the 16-bit
// lanes of AVX-512, with the same thresholds; the last few go through
// PixelCodesAvx2.
__attribute__((target("avx512bw"))) uint64_t PixelCodesAvx512(const uint16_t *values, size_t count,
                                                                int acrossOffset, int downOffset,
                                                                const int32_t *across, const int32_t *down,
                                                                uint8_t *codes)
{
    int acrossReached = 0, downReached = 0;
    __m512i acrossAt[7], downAt[7];
    for (int i = 0; i < 7; ++i) {
        acrossAt[i] = _mm512_set1_epi16(StartThreshold(StartOffset(across[i], 0), acrossReached));
        downAt[i] = _mm512_set1_epi16(StartThreshold(StartOffset(down[i], 0), downReached));
    }
    const __m512i columnFrom = _mm512_set1_epi16(static_cast<int16_t>(acrossReached));
    const __m512i rowFrom = _mm512_set1_epi16(static_cast<int16_t>(downReached));
    const __m512i flip = _mm512_set1_epi16(static_cast<int16_t>(0x8000));
    const __m512i one16 = _mm512_set1_epi16(1);
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i xIndex = _mm512_load_si512(kEvenLanes), yIndex = _mm512_load_si512(kOddLanes);
    __m512i met = _mm512_setzero_si512();
    size_t k = 0;
    for (; k + 32 <= count; k += 32) {
        const __m512i first = _mm512_loadu_si512(values + 2 * k);
        const __m512i second = _mm512_loadu_si512(values + 2 * k + 32);
        const __m512i xs = _mm512_permutex2var_epi16(first, xIndex, second);
        const __m512i ys = _mm512_permutex2var_epi16(first, yIndex, second);
        const __m512i a = _mm512_xor_si512(acrossOffset ? ys : xs, flip);
        const __m512i d = _mm512_xor_si512(downOffset ? ys : xs, flip);
        __m512i column = columnFrom, row = rowFrom;
        for (int i = 0; i < 7; ++i) {
            column = _mm512_mask_add_epi16(column, _mm512_cmpgt_epi16_mask(a, acrossAt[i]), column, one16);
            row = _mm512_mask_add_epi16(row, _mm512_cmpgt_epi16_mask(d, downAt[i]), row, one16);
        }
        // The zero-masked forms: the plain ones start from an undefined
        // register, which this compiler takes for a read of one.
        const __m256i blockCodes =
            _mm512_maskz_cvtepi16_epi8(~__mmask32(0), _mm512_or_si512(column, _mm512_slli_epi16(row, 3)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(codes + k), blockCodes);
        const __m128i low = _mm256_castsi256_si128(blockCodes), high = _mm256_extracti128_si256(blockCodes, 1);
        for (const __m128i eight : {low, _mm_srli_si128(low, 8), high, _mm_srli_si128(high, 8)})
            met = _mm512_or_si512(
                met, _mm512_maskz_sllv_epi64(0xff, one, _mm512_maskz_cvtepu8_epi64(0xff, eight)));
    }
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, met);
    uint64_t bits = 0;
    for (uint64_t lane : lanes)
        bits |= lane;
    if (k < count)
        bits |= PixelCodesAvx2(values + 2 * k, count - k, acrossOffset, downOffset, 0, 0, across, down, codes + k);
    return bits;
}

// Whether the processor has AVX2, and AVX-512 with its 16-bit lanes, for
// the functions above.
const bool kVectorCodes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
const bool kWideVectorCodes = [] {
    __builtin_cpu_init();
    return kVectorCodes && __builtin_cpu_supports("avx512bw") != 0;
}();

// PixelCodes for points within 65,534 units of (xBase, yBase) on both axes.
uint64_t PixelCodesNear(const int32_t *values, size_t count, int acrossOffset, int downOffset, int32_t xBase,
                        int32_t yBase, const int32_t *across, const int32_t *down, uint8_t *codes)
{
    if (kVectorCodes)
        return PixelCodesAvx2(values, count, acrossOffset, downOffset, xBase, yBase, across, down, codes);
    return PixelCodes(values, count, acrossOffset, downOffset, across, down, codes);
}

uint64_t PixelCodes16(const uint16_t *values, size_t count, int acrossOffset, int downOffset, const int32_t *across,
                      const int32_t *down, uint8_t *codes)
{
    if (kWideVectorCodes)
        return PixelCodesAvx512(values, count, acrossOffset, downOffset, across, down, codes);
    if (kVectorCodes)
        return PixelCodesAvx2(values, count, acrossOffset, downOffset, 0, 0, across, down, codes);
    return PixelCodes16Generic(values, count, acrossOffset, downOffset, across, down, codes);
}

// Bit k of changes[k / 64] set where codes[k] differs from codes[k - 1]
// (bit 0 clear); for `pairs`, only at odd k, comparing each code with the
// one before it in its pair.
__attribute__((target_clones("avx2", "default"))) void CodeChangesOf(const uint8_t *codes, size_t count, bool pairs,
                                                                      uint64_t *changes)
{
    for (size_t word = 0; word * 64 < count; ++word) {
        const size_t first = word * 64;
        const size_t n = std::min<size_t>(64, count - first);
        uint64_t bits = 0;
        for (size_t k = first == 0 ? 1 : 0; k < n; ++k)
            bits |= uint64_t(codes[first + k] != codes[first + k - 1]) << k;
        changes[word] = pairs ? bits & 0xaaaaaaaaaaaaaaaaULL : bits;
    }
}

// |a - b| of each byte.
__attribute__((target("avx2"))) inline __m256i ByteDistance(__m256i a, __m256i b)
{
    return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// CodeChangesOf, but set only where the pixel is neither that of the code
// before nor a neighbour of it, 32 codes at a time on the vector units.
__attribute__((target("avx2"))) void CodeJumpsAvx2(const uint8_t *codes, size_t count, uint64_t *jumps)
{
    const __m256i low3 = _mm256_set1_epi8(7);
    const __m256i one = _mm256_set1_epi8(1);
    for (size_t first = 0; first < count; first += 32) {
        const size_t n = std::min<size_t>(32, count - first);
        __m256i previous, current;
        if (first > 0 && n == 32) {
            previous = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(codes + first - 1));
            current = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(codes + first));
        } else {
            // The codes of the chunk and those before them; a code with
            // none before it, or beyond the end, repeats its neighbour.
            uint8_t before[33];
            before[0] = first == 0 ? codes[0] : codes[first - 1];
            std::copy(codes + first, codes + first + n, before + 1);
            std::fill(before + 1 + n, before + 33, before[n]);
            previous = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(before));
            current = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(before + 1));
        }
        const __m256i columns = ByteDistance(_mm256_and_si256(current, low3), _mm256_and_si256(previous, low3));
        const __m256i rows = ByteDistance(_mm256_and_si256(_mm256_srli_epi16(current, 3), low3),
                                          _mm256_and_si256(_mm256_srli_epi16(previous, 3), low3));
        const __m256i far = _mm256_or_si256(_mm256_subs_epu8(columns, one), _mm256_subs_epu8(rows, one));
        const __m256i near = _mm256_cmpeq_epi8(far, _mm256_setzero_si256());
        const uint32_t bits = ~static_cast<uint32_t>(_mm256_movemask_epi8(near));
        uint64_t &word = jumps[first / 64];
        if (first % 64 == 0)
            word = bits;
        else
            word |= uint64_t(bits) << 32;
    }
}

void CodeJumpsOf(const uint8_t *codes, size_t count, uint64_t *jumps)
{
    if (kVectorCodes) {
        CodeJumpsAvx2(codes, count, jumps);
        return;
    }
    for (size_t word = 0; word * 64 < count; ++word) {
        const size_t first = word * 64;
        const size_t n = std::min<size_t>(64, count - first);
        uint64_t bits = 0;
        for (size_t k = first == 0 ? 1 : 0; k < n; ++k)
            bits |= uint64_t(Jumps(codes[first + k], codes[first + k - 1])) << k;
        jumps[word] = bits;
    }
}

} // namespace painter
