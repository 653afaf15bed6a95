#pragma once

// Layer/datatype pairs as the filled drawing tells them apart: each pair of
// a library has its place in the library's sorted list of pairs, and by it
// a colour and a stipple.

#include "Layout.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace painter {

// A layer and a datatype (a text's text type, a box's box type) as one key.
inline uint32_t LayerPairKey(int layer, int datatype)
{
    return (static_cast<uint32_t>(static_cast<uint16_t>(layer)) << 16) | static_cast<uint16_t>(datatype);
}

uint32_t LayerPairOf(const Geometry &geometry);

// Gathers the pairs that shapes use. Keys met lately are kept by a hash of
// them, so that most shapes cost no look-up in the set.
struct PairCollector {
    std::unordered_set<uint32_t> keys;
    uint32_t recent[1024];

    PairCollector() { std::fill(std::begin(recent), std::end(recent), 0xffffffffu); }
    void Add(const Element &element);
};

// The pairs the shapes of a library use, sorted by layer, then datatype.
class LayerPairTable {
public:
    static constexpr uint16_t kNone = 0xffff;
    // At most this many pairs get a place; shapes of further pairs share
    // the last one.
    static constexpr size_t kMaxPairs = 0xfffe;

    void Build(const Library &library);
    // From the keys the shapes use, in any order, without repeats.
    void Build(std::vector<uint32_t> keys);
    const std::vector<uint32_t> &Pairs() const { return pairs; }
    uint16_t IndexOf(uint32_t key) const
    {
        const auto found = index.find(key);
        return found == index.end() ? kNone : found->second;
    }

private:
    std::vector<uint32_t> pairs;
    std::unordered_map<uint32_t, uint16_t> index;
};

// The 8 x 8 stipple of the pair at `index`: row y, bit x lit.
const uint8_t *StippleOf(size_t index);

} // namespace painter
