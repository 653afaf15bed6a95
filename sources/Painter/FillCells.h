#pragma once

// What the filled drawing knows of each cell of a library, whatever the
// view: the box of everything it draws (paths with their width, texts at
// their points, boxes, placed cells), the layer/datatype pairs drawn in it
// or below it, and the pair of each of its shapes. Worked out once per
// layout, without recursion; a cell that places itself is marked unbounded.

#include "LayerPairs.h"
#include "Layout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace painter {

constexpr size_t kBoxedPoints = 8;
// Cells of this many geometries or more have their shapes in bins.
constexpr size_t kBinnedShapes = 8192;

// Shapes of a cell whose boxes' centres lie in one part of a 64 x 64 grid
// over the element's box: order[first, last) of the cell, and the box of them
// all, so that a paint passes over the bins out of sight.
struct FillBin {
    uint32_t first = 0, last = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct FillCell {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    bool bounded = true;
    std::vector<uint16_t> pairOf; // per geometry; kNone for references
    // When the cell has a shape of more than kBoxedPoints points: four
    // numbers per geometry, the box of its points (a path's grown by its
    // reach), so that a paint culls it without reading its points.
    std::vector<int32_t> boxes;
    // For a cell of kBinnedShapes geometries or more: its shapes by bin,
    // and its placements apart (the geometries' indices).
    std::vector<uint32_t> order;
    std::vector<FillBin> bins;
    std::vector<uint32_t> placements;
    size_t firstWord = 0;         // of its pairs in FillCells' bit sets

    void Add(double x0, double y0, double x1, double y1)
    {
        if (empty) {
            minX = x0, minY = y0, maxX = x1, maxY = y1;
            empty = false;
            return;
        }
        minX = std::min(minX, x0), minY = std::min(minY, y0);
        maxX = std::max(maxX, x1), maxY = std::max(maxY, y1);
    }
};

// What a cell draws of each pair, coarsely: its box cut into 8 x 8 parts,
// bit 8 j + i set where a shape of the pair (or a placed cell that draws
// the pair) reaches into part (i, j), i from the left, j from the bottom.
// Enough to draw a placement of the cell 8 pixels or smaller.
struct CellGrid {
    struct Entry {
        uint16_t pair;
        // 8 x 8, then folded to 4 x 4 and 2 x 2 (bit parts * j + i).
        uint64_t grids[3];
    };
    std::vector<Entry> pairs;
};

// How far a path reaches past its points: half its width, or its
// extensions. (The mitre of a sharp turn may reach further; this is for
// fitting, culling and telling small paths, where that little does not
// matter.)
double PathReach(const PathGeometry &path);

class FillCells {
public:
    // The library's cells and pairs; again only for another library.
    void Build(const Library &library);
    const Library *BuiltFor() const { return library; }

    const LayerPairTable &Pairs() const { return pairs; }
    // Null for an element of no cell of the library.
    const FillCell *Of(const Element *element) const
    {
        const auto found = index.find(element);
        return found == index.end() ? nullptr : &cells[found->second];
    }
    size_t IndexOf(const FillCell *cell) const { return static_cast<size_t>(cell - cells.data()); }
    size_t Count() const { return cells.size(); }
    // Geometries of all cells.
    size_t Geometries() const { return geometries; }
    // Whether the cell or a cell below it draws a pair of `wanted` (one bit
    // per pair, as many words as WordsPerSet). Without sets (too many
    // pairs times cells to keep), every cell may draw every pair.
    bool HasSets() const { return wordsPerSet > 0; }
    size_t WordsPerSet() const { return wordsPerSet; }
    const uint64_t *SetOf(const FillCell &cell) const { return sets.data() + cell.firstWord; }
    // The cell's grid, worked out on the first call (from any thread).
    const CellGrid &GridOf(const FillCell &cell) const;

private:

    const Library *library = nullptr;
    LayerPairTable pairs;
    std::unordered_map<const Element *, size_t> index;
    std::vector<FillCell> cells;
    size_t wordsPerSet = 0;
    std::vector<uint64_t> sets;
    size_t geometries = 0;
    mutable std::unique_ptr<CellGrid[]> grids;
    mutable std::unique_ptr<std::once_flag[]> gridsMade;
};

} // namespace painter
