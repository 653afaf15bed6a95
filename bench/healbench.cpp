// healbench FILE [HEALED] : reads the GDSII file with the layout library and merges
// every layer/datatype flat (Heal, flat, merge, every top cell through its
// hierarchy). Prints "read=MS heal=MS pairs=N in=SHAPES out=POLYGONS" on
// standard error, and writes the healed layout to HEALED when given;
// bench/geombench.sh sets it against KLayout's merge.

#include "Layout.h"
#include "LayoutLibraryApi.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

// Everything happens in one pass through main: the file is loaded, the distinct pairs found in its
// first library are collected, one HealLayout call handles them all, and the per-pair reports are
// summed. The layout given to HealLayout is the same object written out afterwards. Wrong usage
// returns 2, a failed step returns 1.
extern "C" Layout *CreateLayoutFromFile(std::wstring fileName);
extern "C" bool WriteLayoutToFile(std::wstring fileName, Layout *layout);
extern "C" bool HealLayout(Layout *layout, const HealRequest *request, HealPairReport *reports, std::wstring *problem);

namespace {

// The kind tag picks the cast, and a box's boxType stands in for a datatype. Other kinds give -1,
// which main takes as "skip this one".
int DatatypeOf(const Geometry &g)
{
    switch (g.kind) {
    case BOUNDARY: return static_cast<const BoundaryGeometry &>(g).dataType;
    case PATH: return static_cast<const PathGeometry &>(g).dataType;
    case BOX: return static_cast<const BoxGeometry &>(g).boxType;
    default: return -1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: healbench FILE [HEALED]\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const std::string name = argv[1];
    const auto start = Clock::now();
    Layout *layout = CreateLayoutFromFile(std::wstring(name.begin(), name.end()));
    if (!layout || layout->libraries.empty()) {
        std::fprintf(stderr, "healbench: cannot read %s\n", argv[1]);
        return 1;
    }
    // Ends the read time and starts the heal time, so collecting the pairs below counts as heal.
    const auto read = Clock::now();
    std::set<std::pair<int, int>> pairs;
    for (const Element *element : layout->libraries.front()->elements)
        for (const Geometry *geometry : element->geometries)
            if (DatatypeOf(*geometry) >= 0)
                pairs.emplace(geometry->layer, DatatypeOf(*geometry));
    // Two numbers per pair, in set order: (1,0) and (2,5) become 1, 0, 2, 5, with a pairCount of
    // 2, not 4.
    std::vector<int16_t> flat;
    for (const auto &pair : pairs)
        flat.push_back(int16_t(pair.first)), flat.push_back(int16_t(pair.second));
    HealRequest request;
    // Points into flat, which must stay alive and unresized until HealLayout returns.
    request.pairs = flat.data();
    request.pairCount = pairs.size();
    request.flat = 1;
    // Sized beforehand, one report per pair, since HealLayout gets only a bare pointer.
    std::vector<HealPairReport> reports(pairs.size());
    std::wstring problem;
    if (!HealLayout(layout, &request, reports.data(), &problem)) {
        std::fprintf(stderr, "healbench: heal failed\n");
        return 1;
    }
    const auto healed = Clock::now();
    unsigned long long in = 0, out = 0;
    for (const HealPairReport &report : reports)
        in += report.shapesIn, out += report.polygonsOut;
    // Drops the fraction: 1.9 ms prints as 1.
    const auto ms = [](auto a, auto b) { return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count(); };
    std::fprintf(stderr, "read=%lld heal=%lld pairs=%zu in=%llu out=%llu\n", ms(start, read), ms(read, healed),
                 pairs.size(), in, out);
    // Runs after the figures are printed, so writing is in neither time.
    if (argc == 3) {
        const std::string healedName = argv[2];
        if (!WriteLayoutToFile(std::wstring(healedName.begin(), healedName.end()), layout)) {
            std::fprintf(stderr, "healbench: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
