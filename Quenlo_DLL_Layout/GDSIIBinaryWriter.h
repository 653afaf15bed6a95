#pragma once

// Writes a layout as a GDSII stream file: every library in order, each as one
// HEADER BGNLIB ... ENDLIB section (the reader takes such sections one after
// another), with every element and every geometry field the model holds.
//
// Records are built in one large buffer and written in blocks to a
// temporary file beside the target, which replaces the target only when the
// whole layout is written. A failed write leaves an existing target as it
// was. A target whose name ends in ".gz" is written gzip-compressed.
//
// Choices where the model cannot tell what the file had:
// - STRANS, MAG and ANGLE of texts and references: the model keeps no
//   presence, so STRANS is written when any of the three differs from its
//   default (0, 1.0, 0.0), MAG when the magnification is not 1.0, ANGLE when
//   the angle is not 0.0. Reading the output gives the same values.
// - PRESENTATION, PATHTYPE and WIDTH of texts, PATHTYPE, BGNEXTN and
//   ENDEXTN of paths: written when not 0. WIDTH of paths is always written.
// - XY of boundaries, paths and boxes is split into records of at most 8191
//   points. A text or reference with several points (the reader appends one
//   point per XY record) gets one XY record per point.
// Refused (false, nothing written, the target untouched): a layout without
// libraries (a GDSII stream holds at least one), a string longer than a
// record can hold, a geometry of a kind the model does not define, a target
// that is a folder or another non-regular file, or a read-only target.

#include <string>

struct Layout;

namespace gds {

// The GDSII 8-byte real of `value`: the exact inverse of Real8ToDouble for
// every value that it produces. Magnitudes beyond the format's range are
// written as its largest value; below it, as its nearest value or 0. NaN is
// written as 0.
void DoubleToReal8(double value, unsigned char bytes[8]);

} // namespace gds

class GDSIIBinaryWriter {
public:
    // Writes `layout` to `fileName` (a UTF-8 path). True on success.
    static bool Write(const Layout &layout, const std::string &fileName);
};
