// A released layout gives its memory back to the system: the executables'
// allocator (cmake/AllocatorSetup.cpp) returns the free parts of its
// segments when the library reports a release. Blocks that stay alive in
// the same segments must keep their contents, and the memory handed back
// must serve the next layout. While a layout is built, a thread of the
// allocator's faults in the memory it is about to use (cmake/FaultAhead.cpp);
// that must never change what is stored there. Skipped where the allocator
// keeps no such hook (system allocator, sanitizer build).

#include "LayoutTestSupport.h"

#include <array>
#include <cstdio>
#include <unistd.h>

extern "C" __attribute__((weak)) void QuenloReturnFreeMemory();
extern "C" __attribute__((weak)) bool QuenloFaultsAhead();
extern "C" __attribute__((weak)) unsigned long QuenloSegmentsFaultedAhead();

namespace {

long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

using Survivor = std::array<unsigned char, 96>;

unsigned char Pattern(size_t survivor, size_t byte) { return static_cast<unsigned char>(survivor * 31 + byte * 7 + 1); }

// A layout of COUNT boundaries in one structure, built the way a read
// builds it; every SURVIVOR_EVERY-th boundary, a block that outlives the
// layout is allocated in between, as the program's own objects would be.
LayoutPtr BuildLayout(size_t count, size_t survivorEvery, std::vector<std::unique_ptr<Survivor>> &survivors)
{
    LayoutPtr layout = NewLayout();
    auto *library = new Library;
    layout->libraries.push_back(library);
    auto *element = new Element;
    library->elements.push_back(element);
    element->name = "TOP";
    for (size_t i = 0; i < count; ++i) {
        auto *boundary = new BoundaryGeometry;
        boundary->layer = static_cast<int16_t>(i % 20);
        const auto x = static_cast<int32_t>(i);
        boundary->points = {{x, 0}, {x + 5, 0}, {x + 5, 5}, {x, 5}, {x, 0}};
        element->geometries.push_back(boundary);
        if (i % survivorEvery == 0) {
            auto survivor = std::make_unique<Survivor>();
            for (size_t b = 0; b < survivor->size(); ++b)
                (*survivor)[b] = Pattern(survivors.size(), b);
            survivors.push_back(std::move(survivor));
        }
    }
    return layout;
}

size_t DamagedSurvivors(const std::vector<std::unique_ptr<Survivor>> &survivors)
{
    size_t damaged = 0;
    for (size_t s = 0; s < survivors.size(); ++s)
        for (size_t b = 0; b < survivors[s]->size(); ++b)
            if ((*survivors[s])[b] != Pattern(s, b)) {
                ++damaged;
                break;
            }
    return damaged;
}

TEST(MemoryReturn, ReleasedLayoutsGiveTheirMemoryBackAndLeaveLiveBlocksIntact)
{
    if (!QuenloReturnFreeMemory)
        GTEST_SKIP() << "this build's allocator gives memory back by itself";
    const size_t kBoundaries = 600000;
    std::vector<std::unique_ptr<Survivor>> survivors;
    survivors.reserve(2 * kBoundaries / 20000 + 2);

    const long idle = ResidentBytes();
    for (int round = 1; round <= 2; ++round) {
        LayoutPtr layout = BuildLayout(kBoundaries, 20000, survivors);
        const long grown = ResidentBytes() - idle;
        ASSERT_GT(grown, 40L << 20) << "round " << round << ": the layout should take tens of megabytes";
        // Both exports that release a layout's content give memory back.
        if (round == 1)
            layout.reset(); // FreeLayout
        else
            ClearLayout(layout.get());
        const long kept = ResidentBytes() - idle;
        // Each survivor may hold on to its 64 KiB page; the rest goes back.
        EXPECT_LT(kept, grown / 10 + static_cast<long>(survivors.size()) * (64L << 10))
            << "round " << round << ": " << (kept >> 20) << " MiB of " << (grown >> 20) << " MiB still resident";
        EXPECT_EQ(DamagedSurvivors(survivors), 0U) << "round " << round;
    }
}

// Every boundary of BuildLayout's layout still holds its points.
size_t DamagedBoundaries(const Layout &layout)
{
    size_t damaged = 0;
    const auto &geometries = layout.libraries[0]->elements[0]->geometries;
    for (size_t i = 0; i < geometries.size(); ++i) {
        const auto *boundary = static_cast<const BoundaryGeometry *>(geometries[i]);
        const auto x = static_cast<int32_t>(i);
        const int32_t expected[5][2] = {{x, 0}, {x + 5, 0}, {x + 5, 5}, {x, 5}, {x, 0}};
        bool intact = boundary->layer == static_cast<int16_t>(i % 20) && boundary->points.size() == 5;
        for (size_t p = 0; intact && p < 5; ++p)
            intact = boundary->points[p].x == expected[p][0] && boundary->points[p].y == expected[p][1];
        damaged += intact ? 0 : 1;
    }
    return damaged;
}

TEST(MemoryReturn, MemoryFaultedInAheadOfALayoutKeepsWhatIsStoredThere)
{
    if (!QuenloFaultsAhead || !QuenloFaultsAhead())
        GTEST_SKIP() << "this build's allocator or this kernel takes no faults ahead";
    std::vector<std::unique_ptr<Survivor>> survivors;
    survivors.reserve(2 * 1000000 / 5000 + 2);
    for (int round = 1; round <= 2; ++round) {
        const unsigned long handed = QuenloSegmentsFaultedAhead();
        LayoutPtr layout = BuildLayout(1000000, 5000, survivors);
        EXPECT_GT(QuenloSegmentsFaultedAhead(), handed) << "round " << round << ": a layout of "
                                                        << (ResidentBytes() >> 20) << " MiB streamed through memory";
        EXPECT_EQ(DamagedBoundaries(*layout), 0U) << "round " << round;
        EXPECT_EQ(DamagedSurvivors(survivors), 0U) << "round " << round;
        layout.reset(); // the second round takes the freed segments again
    }
}

} // namespace
