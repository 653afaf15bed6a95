/*
 * Numbers the layer/datatype pairs a library uses and gives each number a stipple. A PairCollector
 * gathers the pairs of the elements' shapes as 32-bit keys, LayerPairTable sorts them and maps
 * each key to its place in that order, and StippleOf turns such a place into eight rows of bits.
 */
#include "LayerPairs.h"

#include "GeometryDatatype.h"

#include <algorithm>
#include <unordered_set>

namespace painter {

uint32_t LayerPairOf(const Geometry &geometry)
{
    return LayerPairKey(geometry.layer, DatatypeOf(&geometry));
}

void PairCollector::Add(const Element &element)
{
    for (const Geometry *geometry : element.geometries)
        if (geometry->kind != SREF && geometry->kind != AREF) {
            const uint32_t key = LayerPairOf(*geometry);
            // The product wraps at 32 bits and its top 10 choose a slot from 0 to 1023. The slot
            // remembers the last key that fell on it, so a run of shapes on one pair inserts once;
            // keys that share a slot only cost further inserts.
            uint32_t &slot = recent[(key * 2654435761u) >> 22];
            if (slot != key) {
                slot = key;
                keys.insert(key);
            }
        }
}

void LayerPairTable::Build(const Library &library)
{
    PairCollector collector;
    for (const Element *element : library.elements)
        collector.Add(*element);
    Build(std::vector<uint32_t>(collector.keys.begin(), collector.keys.end()));
}

void LayerPairTable::Build(std::vector<uint32_t> keys)
{
    pairs = std::move(keys);
    // Signed layers first as the file numbers them: -1 sorts before 0.
    std::sort(pairs.begin(), pairs.end(), [](uint32_t a, uint32_t b) {
        // The key 0xffff0000 reads as (-1, 0) and so comes before (0, 0); compared unsigned it
        // would come after.
        const auto signedPair = [](uint32_t key) {
            return std::make_pair(static_cast<int16_t>(key >> 16), static_cast<int16_t>(key & 0xffff));
        };
        return signedPair(a) < signedPair(b);
    });
    index.clear();
    // Pairs from place kMaxPairs on all get the last index, kMaxPairs - 1, while `pairs` still
    // holds their keys.
    for (size_t i = 0; i < pairs.size(); ++i)
        index.emplace(pairs[i], static_cast<uint16_t>(std::min(i, kMaxPairs - 1)));
}

namespace {

// Hatches, grids and dots, told apart at a glance; '#' is lit.
const char *const kStipples[][8] = {
    {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"},
    {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."},
    {"#.......", "........", "........", "........", "........", "........", "........", "........"},
    {"#...#...", ".#.#....", "..#.....", ".#.#....", "#...#...", ".....#.#", "......#.", ".....#.#"},
    {"########", "........", "........", "........", "########", "........", "........", "........"},
    {"#...#...", "#...#...", "#...#...", "#...#...", "#...#...", "#...#...", "#...#...", "#...#..."},
    {"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#"},
    {"##......", ".##.....", "..##....", "...##...", "....##..", ".....##.", "......##", "#......#"},
    {"########", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#......."},
    {"#...#...", "........", "..#...#.", "........", "#...#...", "........", "..#...#.", "........"},
    {"......##", ".....##.", "....##..", "...##...", "..##....", ".##.....", "##......", "#......#"},
    {"#.......", "........", "........", "........", "....#...", "........", "........", "........"},
    {"#..#..#.", "........", "........", "#..#..#.", "........", "........", "#..#..#.", "........"},
    {"####....", "####....", "####....", "####....", "....####", "....####", "....####", "....####"},
    {"#.......", ".#.....#", "..#...#.", "...#.#..", "....#...", "...#.#..", "..#...#.", ".#.....#"},
    {"##..##..", "##..##..", "..##..##", "..##..##", "##..##..", "##..##..", "..##..##", "..##..##"},
};

struct StippleBits {
    uint8_t rows[sizeof kStipples / sizeof kStipples[0]][8];
    StippleBits()
    {
        for (size_t s = 0; s < sizeof kStipples / sizeof kStipples[0]; ++s)
            for (int y = 0; y < 8; ++y) {
                // Column 0 goes to the lowest bit, as pixels do in the mask words, so "##......"
                // becomes 3.
                uint8_t bits = 0;
                for (int x = 0; x < 8; ++x)
                    if (kStipples[s][y][x] == '#')
                        bits |= static_cast<uint8_t>(1u << x);
                rows[s][y] = bits;
            }
    }
};

} // namespace

const uint8_t *StippleOf(size_t index)
{
    // Built on the first call; the language lets just one thread do it when several of Compose's
    // arrive together. The returned rows last as long as the program.
    static const StippleBits bits;
    // There are 16 patterns, so index 16 gets the one of index 0 again.
    return bits.rows[index % (sizeof kStipples / sizeof kStipples[0])];
}

} // namespace painter
