#pragma once

// Signatures of the layout library's exports, as callers look them up by
// name: the five that every layout library has, and WriteLayoutToFile,
// ReadLayoutFromFileWithProgress and DescribeLastReadFailure, which a
// library may lack. The file name
// goes by value: the library takes its own copy.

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
