#pragma once

// Booleans, sizing and the comparison of two layouts on the layout model,
// behind the library's BooleanLayout, SizeLayout and CompareLayouts exports
// (LayoutLibraryApi.h says what each does).

#include "LayoutLibraryApi.h"

#include <string>

struct Layout;

namespace geometry {

bool Boolean(Layout &layout, const BooleanRequest &request, HealPairReport *reports);
bool SizeShapes(Layout &layout, const SizeRequest &request, HealPairReport *report, std::string &problem);
Layout *Compare(const Layout &a, const Layout &b, size_t maxPoints, std::string &problem);

} // namespace geometry
