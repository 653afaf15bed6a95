// opsbench FILE OP : reads the GDSII file with the layout library and times
// one layer operation, flat, every top cell through its hierarchy:
//   and, xor  A op B -> 1000/0
//   size      A grown by 50 units (corner mode 2) -> 1000/0
// A and B: in a file of one layer/datatype pair, its shapes taken in turn
// (first, third, ... and second, fourth, ...), split before the clock
// starts; otherwise the two pairs with the most shapes. Prints
// "read=MS op=MS polygons=N" on standard error; bench/opsbench.sh sets it
// against KLayout's Region doing the same (bench/klayout_ops.py).

#include "Layout.h"
#include "LayoutLibraryApi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" Layout *CreateLayoutFromFile(std::wstring fileName);
extern "C" bool BooleanLayout(Layout *layout, const BooleanRequest *request, HealPairReport *reports,
                              std::wstring *problem);
extern "C" bool SizeLayout(Layout *layout, const SizeRequest *request, HealPairReport *report, std::wstring *problem);

namespace {

int16_t *DatatypeField(Geometry &g)
{
    switch (g.kind) {
    case BOUNDARY: return &static_cast<BoundaryGeometry &>(g).dataType;
    case PATH: return &static_cast<PathGeometry &>(g).dataType;
    case BOX: return &static_cast<BoxGeometry &>(g).boxType;
    default: return nullptr;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: opsbench FILE and|xor|size\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const std::string name = argv[1], op = argv[2];
    const auto start = Clock::now();
    Layout *layout = CreateLayoutFromFile(std::wstring(name.begin(), name.end()));
    if (!layout || layout->libraries.empty()) {
        std::fprintf(stderr, "opsbench: cannot read %s\n", argv[1]);
        return 1;
    }
    const auto read = Clock::now();
    std::map<std::pair<int, int>, size_t> counts;
    for (Element *element : layout->libraries.front()->elements)
        for (Geometry *geometry : element->geometries)
            if (int16_t *datatype = DatatypeField(*geometry))
                ++counts[{geometry->layer, *datatype}];
    std::vector<std::pair<size_t, std::pair<int, int>>> ranked;
    for (const auto &[pair, count] : counts)
        ranked.push_back({count, pair});
    std::sort(ranked.rbegin(), ranked.rend());
    if (ranked.empty()) {
        std::fprintf(stderr, "opsbench: no shapes\n");
        return 1;
    }
    std::pair<int, int> a = ranked[0].second, b = ranked.size() > 1 ? ranked[1].second : a;
    if (ranked.size() == 1) {
        // Every second shape to layer 30000, the same datatype.
        b = {30000, a.second};
        size_t k = 0;
        for (Element *element : layout->libraries.front()->elements)
            for (Geometry *geometry : element->geometries)
                if (DatatypeField(*geometry) && k++ % 2)
                    geometry->layer = int16_t(b.first);
    }
    const int16_t pa[] = {int16_t(a.first), int16_t(a.second)}, pb[] = {int16_t(b.first), int16_t(b.second)};
    const auto begin = Clock::now();
    HealPairReport report;
    std::wstring problem;
    bool done = false;
    if (op == "size") {
        SizeRequest request;
        request.pairs = pa;
        request.pairCount = 1;
        request.dx = request.dy = 50;
        request.outLayer = 1000;
        done = SizeLayout(layout, &request, &report, &problem);
    } else {
        BooleanRule rule;
        rule.aPairs = pa, rule.aCount = 1, rule.bPairs = pb, rule.bCount = 1;
        rule.operation = op == "xor" ? BOOLEAN_XOR : BOOLEAN_AND;
        rule.outLayer = 1000;
        BooleanRequest request;
        request.rules = &rule;
        request.ruleCount = 1;
        done = BooleanLayout(layout, &request, &report, &problem);
    }
    if (!done) {
        std::fprintf(stderr, "opsbench: %s failed\n", op.c_str());
        return 1;
    }
    const auto end = Clock::now();
    const auto ms = [](auto x, auto y) { return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(y - x).count(); };
    std::fprintf(stderr, "read=%lld op=%lld polygons=%llu a=%d/%d b=", ms(start, read), ms(begin, end),
                 (unsigned long long)report.polygonsOut, a.first, a.second);
    if (ranked.size() == 1)
        std::fprintf(stderr, "split\n");
    else
        std::fprintf(stderr, "%d/%d\n", b.first, b.second);
    return 0;
}
