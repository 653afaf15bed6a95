#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct Element;

// Where an element was drawn from, in pixels, with its orientation and
// size: placements with the same key draw the same outline to within a pixel.
struct DrawnFrom {
    const Element *element;
    int64_t x;
    int64_t y;
    uint64_t linear;
    bool operator==(const DrawnFrom &other) const
    {
        return element == other.element && x == other.x && y == other.y && linear == other.linear;
    }
};

// A set of DrawnFrom in one array, open addressing: a paint may insert a
// key for each of hundreds of thousands of placements. Emptied by starting
// a new generation, so that a set kept for the next paint of a layout
// keeps its memory without clearing it.
class DrawnSet {
public:
    void Clear()
    {
        count = 0;
        if (++generation == 0) {
            std::fill(table.begin(), table.end(), Slot{});
            generation = 1;
        }
    }

    // Makes room for `keys` keys without growing on the way.
    void Reserve(size_t keys)
    {
        size_t size = std::max<size_t>(64, table.size());
        while (size < 2 * keys)
            size *= 2;
        if (size > table.size())
            Grow(size);
    }

    // Whether `key` was not in the set yet; it is now.
    bool Insert(const DrawnFrom &key)
    {
        if (2 * (count + 1) > table.size())
            Grow(std::max<size_t>(64, 2 * table.size()));
        const size_t mask = table.size() - 1;
        for (size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
            Slot &slot = table[at];
            if (slot.generation != generation) {
                slot.key = key;
                slot.generation = generation;
                ++count;
                return true;
            }
            if (slot.key == key)
                return false;
        }
    }

private:
    struct Slot {
        DrawnFrom key{nullptr, 0, 0, 0};
        uint32_t generation = 0;
    };

    static size_t Hash(const DrawnFrom &key)
    {
        uint64_t h = reinterpret_cast<uintptr_t>(key.element) * 0x9e3779b97f4a7c15ULL;
        for (uint64_t value : {uint64_t(key.x), uint64_t(key.y), key.linear}) {
            h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            h *= 0xff51afd7ed558ccdULL;
        }
        return static_cast<size_t>(h ^ (h >> 29));
    }

    void Grow(size_t size)
    {
        std::vector<Slot> old(size);
        old.swap(table);
        const uint32_t was = generation;
        generation = 1;
        count = 0;
        for (const Slot &slot : old)
            if (slot.generation == was)
                Insert(slot.key);
    }

    std::vector<Slot> table;
    size_t count = 0;
    uint32_t generation = 1;
};
