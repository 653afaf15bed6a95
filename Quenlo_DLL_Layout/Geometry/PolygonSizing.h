#pragma once

// Growing and shrinking merged shapes, with KLayout's corner modes: every
// edge moves out (or in) by the distance. Where two moved edges part at a
// corner, they run on until they meet (mitre), but each by at most the
// mode's reach times its distance (0, tan 22.5, tan 45, tan 67.5 degrees,
// 10 and 100 for modes 0 to 5); beyond, a straight cut joins their ends.
// So mode 2 keeps square corners square and cuts sharper ones. Shrinking
// is growing the space around the shapes: small shapes vanish and thin
// parts split. Corners that turn within about half a degree of straight on
// or straight back join without a piece of their own.
//
// With separate x and y distances an edge moves by the support of the
// ellipse of those half-axes in its normal direction: vertical edges by dx,
// horizontal ones by dy. Both distances must have the same sign (or be 0).

#include "PolygonEngine.h"

#include <string>

namespace geometry {

struct SizeOptions {
    int dx = 0;
    int dy = 0;
    int mode = 2;
    MergeOptions merge;
};

// False, with `problem` set, when the shapes lie too near the ends of the
// coordinate range for the distance, or the distances differ in sign.
bool Size(std::vector<Ring> rings, const SizeOptions &options, std::vector<Ring> &out, std::string &problem);

// How far, in units of the distance, a moved edge may run on past its end
// before its corner is cut in `mode`: tan(limit / 2).
double CornerReachOf(int mode);

} // namespace geometry
