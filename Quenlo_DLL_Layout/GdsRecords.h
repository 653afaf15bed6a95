#pragma once

// The GDSII record table, written once. Each row: record type code, name,
// the reader state it needs and refuses (L = a current library, E = a current
// element, G = a current geometry), the geometry kind it applies to (0: any),
// and the reader's action (Skip: the record is stepped over whole). Records
// that apply to several kinds (SNAME, STRANS, MAG, ANGLE, ...) have 0 there
// and pick their kind in the action.
// Dispatch in GDSIIBinaryReader and the names below derive from this table.

#include "Layout.h"

#include <cstdint>

#define QUENLO_GDS_RECORDS(X)                                         \
    X(0x00, HEADER, 0, 0, 0, Skip)                                    \
    X(0x01, BGNLIB, 0, L, 0, BeginLibrary)                            \
    X(0x02, LIBNAME, L, G, 0, SetLibraryName)                         \
    X(0x03, UNITS, L, E | G, 0, SetUnits)                             \
    X(0x04, ENDLIB, 0, 0, 0, EndLibrary)                              \
    X(0x05, BGNSTR, L, E | G, 0, BeginElement)                        \
    X(0x06, STRNAME, L | E, G, 0, SetElementName)                     \
    X(0x07, ENDSTR, L | E, G, 0, EndElement)                          \
    X(0x08, BOUNDARY, L | E, G, 0, CreateBoundary)                    \
    X(0x09, PATH, L | E, G, 0, CreatePath)                            \
    X(0x0A, SREF, L | E, G, 0, CreateSref)                            \
    X(0x0B, AREF, L | E, G, 0, CreateAref)                            \
    X(0x0C, TEXT, L | E, G, 0, CreateText)                            \
    X(0x0D, LAYER, L | E | G, 0, 0, SetLayer)                         \
    X(0x0E, DATATYPE, L | E | G, 0, 0, SetDataType)                   \
    X(0x0F, WIDTH, L | E | G, 0, 0, SetWidth)                         \
    X(0x10, XY, L | E | G, 0, 0, ReadXY)                              \
    X(0x11, ENDEL, L | E | G, 0, 0, EndGeometry)                      \
    X(0x12, SNAME, L | E | G, 0, 0, SetStructureName)                 \
    X(0x13, COLROW, L | E | G, 0, ::AREF, SetColumnsAndRows)          \
    X(0x14, TEXTNODE, 0, 0, 0, Skip)                                  \
    X(0x15, NODE, 0, 0, 0, Skip)                                      \
    X(0x16, TEXTTYPE, L | E | G, 0, ::TEXT, SetTextType)              \
    X(0x17, PRESENTATION, L | E | G, 0, ::TEXT, SetPresentation)      \
    X(0x18, SPACING, 0, 0, 0, Skip)                                   \
    X(0x19, STRING, L | E | G, 0, ::TEXT, SetString)                  \
    X(0x1A, STRANS, L | E | G, 0, 0, SetStrans)                       \
    X(0x1B, MAG, L | E | G, 0, 0, SetMagnification)                   \
    X(0x1C, ANGLE, L | E | G, 0, 0, SetAngle)                         \
    X(0x1D, UINTEGER, 0, 0, 0, Skip)                                  \
    X(0x1E, USTRING, 0, 0, 0, Skip)                                   \
    X(0x1F, REFLIBS, 0, 0, 0, Skip)                                   \
    X(0x20, FONTS, 0, 0, 0, Skip)                                     \
    X(0x21, PATHTYPE, L | E | G, 0, 0, SetPathType)                   \
    X(0x22, GENERATIONS, 0, 0, 0, Skip)                               \
    X(0x23, ATTRTABLE, 0, 0, 0, Skip)                                 \
    X(0x24, STYPTABLE, 0, 0, 0, Skip)                                 \
    X(0x25, STRTYPE, 0, 0, 0, Skip)                                   \
    X(0x26, ELFLAGS, 0, 0, 0, Skip)                                   \
    X(0x27, ELKEY, 0, 0, 0, Skip)                                     \
    X(0x28, LINKTYPE, 0, 0, 0, Skip)                                  \
    X(0x29, LINKKEYS, 0, 0, 0, Skip)                                  \
    X(0x2A, NODETYPE, 0, 0, 0, Skip)                                  \
    X(0x2B, PROPATTR, L | E | G, 0, 0, AddProperty)                   \
    X(0x2C, PROPVALUE, L | E | G, 0, 0, SetPropertyValue)             \
    X(0x2D, BOX, L | E, G, 0, CreateBox)                              \
    X(0x2E, BOXTYPE, L | E | G, 0, ::BOX, SetBoxType)                 \
    X(0x2F, PLEX, 0, 0, 0, Skip)                                      \
    X(0x30, BGNEXTN, L | E | G, 0, ::PATH, SetBeginExtension)         \
    X(0x31, ENDEXTN, L | E | G, 0, ::PATH, SetEndExtension)

namespace gds {

// Reader state bits used in the table's "needs" and "refuses" columns.
enum ReaderState : unsigned { L = 1, E = 2, G = 4 };

enum class RecordType : uint8_t {
#define QUENLO_GDS_ENUM(code, name, needs, refuses, kind, action) name = code,
    QUENLO_GDS_RECORDS(QUENLO_GDS_ENUM)
#undef QUENLO_GDS_ENUM
};

// Each row must sit at its own code, so that the table can be indexed by type.
constexpr uint8_t kRecordCodes[] = {
#define QUENLO_GDS_CODE(code, name, needs, refuses, kind, action) code,
    QUENLO_GDS_RECORDS(QUENLO_GDS_CODE)
#undef QUENLO_GDS_CODE
};
constexpr bool RecordCodesAreDense()
{
    for (unsigned i = 0; i < sizeof kRecordCodes; ++i)
        if (kRecordCodes[i] != i)
            return false;
    return true;
}
static_assert(RecordCodesAreDense(), "GDSII record table rows must be in code order without gaps");
constexpr unsigned kRecordTypeCount = sizeof kRecordCodes;

} // namespace gds
