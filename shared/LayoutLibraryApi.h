#pragma once

// Signatures of the layout library's exports, as callers look them up by
// name: the five that every layout library has, and WriteLayoutToFile,
// ReadLayoutFromFileWithProgress, DescribeLastReadFailure and the geometric
// operations (HealLayout, FlattenLayout, CutLayout, BooleanLayout,
// SizeLayout, CompareLayouts), which a library may lack. The file name goes
// by value: the library takes its own copy.

#include <cstddef>
#include <cstdint>
#include <string>

struct Layout;

using CreateLayoutFromFileFunction = Layout *(*)(std::wstring fileName);
using ReadLayoutFromFileFunction = void (*)(std::wstring fileName, Layout *layout);
using ClearLayoutFunction = void (*)(Layout *layout);
using CopyLayoutFunction = void (*)(Layout *source, Layout *destination);
using FreeLayoutFunction = void (*)(Layout **layout);
using WriteLayoutToFileFunction = bool (*)(std::wstring fileName, Layout *layout);

// Told how far a read has come: the bytes read from the file so far and the
// file's size when the read began (0 when the file cannot tell its size, as
// a pipe). Called on the reading thread, at the start and after each block;
// answering false cancels the read. It must not throw.
using ReadProgressCallback = bool (*)(void *context, uint64_t bytesRead, uint64_t totalBytes);
// Reads like ReadLayoutFromFile and reports progress to `callback` (may be
// null) with `context`. On any failure, a cancel included, the layout holds
// what it held before the call: what this read built is released. A file
// that ends before the size it had when the read began (cut short while
// being read) fails too.
using ReadLayoutFromFileWithProgressFunction = void (*)(std::wstring fileName, Layout *layout,
                                                        ReadProgressCallback callback, void *context);

// Puts into `reason` why the last read on the calling thread failed, in one
// line a user can act on (the format is not read, the file is no GDSII
// stream, it ends early, a reference names no structure, ...); empty after a
// read that succeeded.
using DescribeLastReadFailureFunction = void (*)(std::wstring *reason);

// Geometric operations (optional exports, looked up like the writer). Layers
// are named by layer/datatype pairs (a text's text type, a box's box type
// count as datatypes): `pairs` holds `pairCount` pairs, layer then datatype.

// Heal: on each named pair, the shapes (boundaries, boxes, paths) merged
// into non-overlapping boundaries, and/or each repaired on its own.
struct HealRequest {
    const int16_t *pairs = nullptr;
    size_t pairCount = 0;
    int32_t flat = 0;       // 1: each top cell of the first library gets the
                            // pair's shapes of its whole hierarchy, which go
                            // from the cells below; 0: each cell on its own
    int32_t merge = 1;      // merge overlapping and touching shapes
    int32_t repair = 1;     // fill every lobe of self-crossing boundaries,
                            // drop degenerate ones (also without merge)
    int32_t snapGrid = 0;   // > 0: points snapped to this grid first (dbu)
    int32_t maxPoints = 8000; // per boundary of the result
};
// What Heal did on one pair, in the order of the request.
struct HealPairReport {
    uint64_t shapesIn = 0;
    uint64_t polygonsOut = 0;
};
// False, with `problem` (may be null) set, when nothing was changed.
using HealLayoutFunction = bool (*)(Layout *layout, const HealRequest *request, HealPairReport *reports,
                                    std::wstring *problem);

// Flatten: each top cell of the first library gets the shapes and texts
// its references place, to `depth` levels (-1: all), for all layers or,
// with pairs, for those layers only (then to all depths: the pairs' shapes
// go from the cells below). Elements no longer placed go.
struct FlattenRequest {
    int32_t depth = -1;
    const int16_t *pairs = nullptr; // null: all layers
    size_t pairCount = 0;
};
using FlattenLayoutFunction = bool (*)(Layout *layout, const FlattenRequest *request, std::wstring *problem);

// Cut: every boundary of more than `maxPoints` points becomes pieces of at
// most that many that tile the same area (with its properties), every path
// of more points becomes consecutive paths; `cut` (may be null) counts the
// shapes cut. For writers whose readers refuse long XY records.
using CutLayoutFunction = bool (*)(Layout *layout, int32_t maxPoints, uint64_t *cut, std::wstring *problem);

// Boolean: rules applied in order, each "a op b -> out" on the shapes of
// its pairs (a rule may use the output of an earlier one). Each operand is
// merged first; the result is non-overlapping boundaries as Heal's.
enum BooleanOperation : int32_t {
    BOOLEAN_AND = 0,
    BOOLEAN_OR = 1,
    BOOLEAN_XOR = 2,
    BOOLEAN_NOT = 3, // a without b
};
struct BooleanRule {
    const int16_t *aPairs = nullptr;
    size_t aCount = 0;
    const int16_t *bPairs = nullptr;
    size_t bCount = 0;
    int32_t operation = BOOLEAN_AND;
    int16_t outLayer = 0;
    int16_t outDatatype = 0;
};
struct BooleanRequest {
    const BooleanRule *rules = nullptr;
    size_t ruleCount = 0;
    int32_t flat = 1;       // as Heal's: 1 each top cell through its hierarchy
    int32_t replace = 1;    // 1: the output pair's shapes are replaced; 0: added to
    int32_t maxPoints = 8000;
};
// `reports` (may be null) get one entry per rule: the operands' shapes in,
// the polygons out.
using BooleanLayoutFunction = bool (*)(Layout *layout, const BooleanRequest *request, HealPairReport *reports,
                                       std::wstring *problem);

// Size: the shapes of the pairs, merged, grown (> 0) or shrunk (< 0) by dx
// across vertical edges and dy across horizontal ones (database units; the
// same sign, or 0), with KLayout's corner mode (0-5; 2 keeps square
// corners), into the output pair.
struct SizeRequest {
    const int16_t *pairs = nullptr;
    size_t pairCount = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t mode = 2;
    int16_t outLayer = 0;
    int16_t outDatatype = 0;
    int32_t flat = 1;
    int32_t replace = 1;
    int32_t maxPoints = 8000;
};
using SizeLayoutFunction = bool (*)(Layout *layout, const SizeRequest *request, HealPairReport *report,
                                    std::wstring *problem);

// Compare: a new layout (released with FreeLayout) of one library with the
// units of `a`, holding for each top cell of `a`'s first library that `b`'s
// has by name a cell of that name whose shapes are, per layer/datatype
// pair, the XOR of the two cells' flattened shapes, on that pair. Texts
// and references are not compared. Null, with `problem` set, when a layout
// has no library or their database units differ.
using CompareLayoutsFunction = Layout *(*)(const Layout *a, const Layout *b, int32_t maxPoints, std::wstring *problem);
