// Tunes the allocator linked into an executable (see Allocator.cmake).
//
// mimalloc gets its memory from one large range advised for transparent
// huge pages. On our virtual machines every first touch of memory is a page
// fault, and with 4 KiB pages building a large layout spent most of its time
// in those faults (a quarter of a million for a 1 GB layout); a 2 MiB page
// costs one fault where 4 KiB pages cost 512. That pays while free 2 MiB
// blocks are at hand (memory this process or the one before it freed a
// moment ago); when the kernel must first get them back, as after another
// program ran, a huge page costs more than the 512 small pages, and
// FaultAhead.cpp takes those faults off the allocating thread.
//
// The range is handed to mimalloc as not committed, so mimalloc returns
// whole free segments with madvise(MADV_DONTNEED), which keeps the range's
// advice for the next read; when the layout library reports a release, the
// free parts of segments still in use go back too, so resident size falls
// back to about its idle level. Without transparent huge pages, or when the
// range cannot be reserved, mimalloc takes its memory from the system as it
// would alone.

#if defined(QUENLO_ALLOCATOR_mimalloc)

#include "FaultAhead.h"

#include <mimalloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>

// The segment size and layout below are mimalloc 2's.
static_assert(MI_MALLOC_VERSION >= 200 && MI_MALLOC_VERSION < 300, "mimalloc 2 expected");

namespace {

// Address space only: pages count when touched. Beyond it mimalloc takes
// memory from the system as usual.
constexpr size_t kArenaBytes = size_t{64} << 30;
// mimalloc 2.0's segment size and alignment; its arena blocks are segments.
constexpr size_t kSegmentBytes = size_t{32} << 20;

bool TransparentHugePagesAvailable()
{
    FILE *file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!file)
        return false;
    char modes[128] = {};
    const bool read = std::fgets(modes, sizeof modes, file) != nullptr;
    std::fclose(file);
    return read && std::strstr(modes, "[never]") == nullptr;
}

uintptr_t AlignUp(uintptr_t address, size_t alignment)
{
    return (address + alignment - 1) & ~(uintptr_t{alignment} - 1);
}

// Reserves the range, aligned to a segment, and gives it to mimalloc.
// False leaves nothing behind.
bool ManageHugePageArena()
{
    const size_t mapped = kArenaBytes + kSegmentBytes;
    void *reservation = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reservation == MAP_FAILED)
        return false;
    const auto begin = reinterpret_cast<uintptr_t>(reservation);
    const uintptr_t start = AlignUp(begin, kSegmentBytes);
    if (start > begin)
        munmap(reservation, start - begin);
    if (begin + mapped > start + kArenaBytes)
        munmap(reinterpret_cast<void *>(start + kArenaBytes), begin + mapped - (start + kArenaBytes));
    void *arena = reinterpret_cast<void *>(start);
    // Not committed: mimalloc may decommit free blocks, which it does with
    // MADV_DONTNEED and so keeps the advice. Fresh anonymous memory is zero.
    if (madvise(arena, kArenaBytes, MADV_HUGEPAGE) != 0
        || !mi_manage_os_memory(arena, kArenaBytes, false, false, true, -1)) {
        munmap(arena, kArenaBytes);
        return false;
    }
    StartFaultingAhead(start, kArenaBytes);
    return true;
}

// The segment mimalloc took from the system before this ran (for the
// allocations of the libraries' initializers) serves the main thread's
// small objects first; it gets huge pages too.
void AdviseFirstSegment()
{
    void *probe = mi_malloc(16);
    if (!probe)
        return;
    const uintptr_t segment = reinterpret_cast<uintptr_t>(probe) & ~(uintptr_t{kSegmentBytes} - 1);
    madvise(reinterpret_cast<void *>(segment), kSegmentBytes, MADV_HUGEPAGE);
    mi_free(probe);
}

__attribute__((constructor)) void SetUpHeap()
{
    if (!TransparentHugePagesAvailable() || !ManageHugePageArena())
        return;
    AdviseFirstSegment();
}

// The free parts of the calling thread's segments, which a forced collect
// leaves committed (mimalloc decommits them only when it touches such a
// segment again), are given back here with madvise(MADV_DONTNEED). Each
// free run goes in one call, so the 2 MiB blocks it covers whole leave as
// whole huge pages and the next layout gets huge pages there again.
//
// A segment belongs to one thread, and every part of it that is not free is
// a page of one of that thread's heaps or the segment's header; the program
// makes no heaps besides the default one, so its pages mark all that is in
// use. The header lies in the first slice; the first two are always kept.
constexpr size_t kSliceBytes = size_t{64} << 10;
constexpr size_t kSlicesPerSegment = kSegmentBytes / kSliceBytes;
constexpr size_t kHeaderSlices = 2;

struct PageSpan {
    uintptr_t begin;
    uintptr_t end;
};

// The pages of a heap, listed in memory that is not the heap's: allocating
// from the heap being visited would change it.
struct PageList {
    PageSpan *spans = nullptr;
    size_t capacity = 0;
    size_t count = 0;
};

bool CountPage(const mi_heap_t *, const mi_heap_area_t *, void *, size_t, void *pages)
{
    ++*static_cast<size_t *>(pages);
    return true;
}

bool ListPage(const mi_heap_t *, const mi_heap_area_t *area, void *, size_t, void *list)
{
    auto &pages = *static_cast<PageList *>(list);
    if (pages.count == pages.capacity)
        return false; // the heap changed since it was counted: leave everything
    const auto begin = reinterpret_cast<uintptr_t>(area->blocks);
    // A page starts and ends on slice boundaries; its blocks may not.
    pages.spans[pages.count++] = {begin & ~(uintptr_t{kSliceBytes} - 1),
                                  AlignUp(begin + std::max<size_t>(area->reserved, 1), kSliceBytes)};
    return true;
}

// FIRST is the first page that begins in SEGMENT; a page that begins before
// it is a huge object, whose segment holds nothing else.
void PurgeSegment(const PageList &pages, uintptr_t segment, size_t first)
{
    bool used[kSlicesPerSegment] = {};
    std::fill(used, used + kHeaderSlices, true);
    const uintptr_t segmentEnd = segment + kSegmentBytes;
    for (size_t i = first; i < pages.count && pages.spans[i].begin < segmentEnd; ++i) {
        const uintptr_t end = std::min(pages.spans[i].end, segmentEnd);
        std::fill(used + (pages.spans[i].begin - segment) / kSliceBytes, used + (end - segment) / kSliceBytes, true);
    }
    for (size_t slice = kHeaderSlices; slice < kSlicesPerSegment;) {
        if (used[slice]) {
            ++slice;
            continue;
        }
        size_t end = slice + 1;
        while (end < kSlicesPerSegment && !used[end])
            ++end;
        madvise(reinterpret_cast<void *>(segment + slice * kSliceBytes), (end - slice) * kSliceBytes, MADV_DONTNEED);
        slice = end;
    }
}

void PurgeFreeSlices()
{
    mi_heap_t *heap = mi_heap_get_default();
    size_t count = 0;
    mi_heap_visit_blocks(heap, false, &CountPage, &count);
    const size_t bytes = count * sizeof(PageSpan);
    if (bytes == 0)
        return;
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    PageList pages;
    pages.spans = static_cast<PageSpan *>(memory);
    pages.capacity = count;
    if (mi_heap_visit_blocks(heap, false, &ListPage, &pages) && pages.count == count) {
        std::sort(pages.spans, pages.spans + pages.count,
                  [](const PageSpan &a, const PageSpan &b) { return a.begin < b.begin; });
        uintptr_t done = 0;
        for (size_t i = 0; i < pages.count; ++i) {
            const uintptr_t segment = pages.spans[i].begin & ~(uintptr_t{kSegmentBytes} - 1);
            if (segment != done)
                PurgeSegment(pages, segment, i);
            done = segment;
        }
    }
    munmap(memory, bytes);
}

} // namespace

// Called by the layout library after a read built a layout, on the reading
// thread: the part of its last segment that memory was faulted into ahead
// of need (FaultAhead.cpp) but that the layout did not take goes back.
extern "C" __attribute__((visibility("default"))) void QuenloTrimFreeMemory()
{
    StopFaultingAhead();
    PurgeFreeSlices();
}

// Called by the layout library after a layout's content was released, on
// the releasing thread: gives the memory no longer in use back to the
// system at once. The forced collect frees empty segments (also those that
// finished copy threads left behind); the purge the rest.
extern "C" __attribute__((visibility("default"))) void QuenloReturnFreeMemory()
{
    StopFaultingAhead();
    mi_collect(true);
    PurgeFreeSlices();
}

#endif

#if defined(QUENLO_ALLOCATOR_jemalloc)
extern "C" {
// Read by jemalloc when it initialises; the symbol must be in the executable.
__attribute__((used)) const char *malloc_conf = "background_thread:false";
}
#endif
