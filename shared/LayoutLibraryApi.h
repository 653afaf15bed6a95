#pragma once

// Signatures of the layout library's exports, as callers look them up by
// name: the five that every layout library has, and WriteLayoutToFile,
// ReadLayoutFromFileWithProgress, DescribeLastReadFailure, HealLayout and
// FlattenLayout, which a library may lack. The file name goes by value: the
// library takes its own copy.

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
