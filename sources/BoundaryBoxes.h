#pragma once

#include <cstddef>

struct Layout;

// Import's boxes option: every rectangle boundary (five points, the last the
// first again, sides alternately horizontal and vertical, width and height
// not zero) in every library of `layout` becomes a BOX geometry of the same
// layer, its datatype as the box type, with the same points and properties,
// marked as made from a boundary. The layer index follows. Returns how many
// were converted.
size_t ConvertRectanglesToBoxes(Layout *layout);
