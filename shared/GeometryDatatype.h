#pragma once

#include "Layout.h"

// The second number a shape is selected and mapped by: a boundary's or a
// path's datatype, a text's text type, a box's box type. References have
// none (0).
inline int DatatypeOf(const Geometry *geometry)
{
    switch (geometry->kind) {
    case BOUNDARY: return static_cast<const BoundaryGeometry *>(geometry)->dataType;
    case PATH: return static_cast<const PathGeometry *>(geometry)->dataType;
    case TEXT: return static_cast<const TextGeometry *>(geometry)->textType;
    case BOX: return static_cast<const BoxGeometry *>(geometry)->boxType;
    default: return 0;
    }
}

inline void SetDatatype(Geometry *geometry, int16_t datatype)
{
    switch (geometry->kind) {
    case BOUNDARY: static_cast<BoundaryGeometry *>(geometry)->dataType = datatype; break;
    case PATH: static_cast<PathGeometry *>(geometry)->dataType = datatype; break;
    case TEXT: static_cast<TextGeometry *>(geometry)->textType = datatype; break;
    case BOX: static_cast<BoxGeometry *>(geometry)->boxType = datatype; break;
    default: break;
    }
}
