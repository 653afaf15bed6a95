#pragma once

// Signatures of the layout library's exports, as callers look them up by
// name: the five that every layout library has, and WriteLayoutToFile, which
// a library may lack. The file name goes by value: the library takes its own
// copy.

#include <string>

struct Layout;

using CreateLayoutFromFileFunction = Layout *(*)(std::wstring fileName);
using ReadLayoutFromFileFunction = void (*)(std::wstring fileName, Layout *layout);
using ClearLayoutFunction = void (*)(Layout *layout);
using CopyLayoutFunction = void (*)(Layout *source, Layout *destination);
using FreeLayoutFunction = void (*)(Layout **layout);
using WriteLayoutToFileFunction = bool (*)(std::wstring fileName, Layout *layout);
