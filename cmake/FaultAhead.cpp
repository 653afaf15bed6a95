// Page faults taken ahead of the allocator, on a thread of their own.
//
// Reading a large layout touches hundreds of megabytes of fresh memory, and
// every first touch is a page fault. While free 2 MiB blocks are at hand (the
// memory this process or the one before it freed a moment ago) a huge page
// costs about 0.25 ms; when the kernel must first get them back, as after
// another program ran, it costs about 1.9 ms, more than the 1.25 ms of the
// 512 small pages it replaces. Measured on our virtual machines, reading
// right after KLayout (flat, hier, poly): 380, 970, 290 ms with huge pages,
// 338, 765, 233 ms without, 277, 711, 224 ms with the faults taken here while
// the reader parses; right after our own read the same as huge pages alone.
//
// The allocator's range is watched from mimalloc's deferred-free hook, which
// it calls on its slow path on the allocating thread; every 16th call looks
// whether the allocator has taken the next 32 MiB segment (its first page,
// the segment's header, is then resident). When the segment before it was
// filled to its end, the allocator is streaming through memory, and the
// thread here faults in the new segment block by block, with
// MADV_POPULATE_WRITE, which leaves the content alone: the allocator may
// already use a block. Every fourth block is left for the allocator to
// touch, which shows how far it has come; the thread runs at most to the
// next such block, so it is never more than 6 MiB ahead and a read ends with
// little memory faulted in for nothing (and the layout library gives that
// back after the read). Segments taken by threads that allocate little are
// never filled to their end, so an idle program faults nothing ahead.

#if defined(QUENLO_ALLOCATOR_mimalloc)

#include "FaultAhead.h"

#include <mimalloc.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/mman.h>

namespace {

constexpr size_t kSegmentBytes = size_t{32} << 20; // mimalloc 2.0's segment
constexpr size_t kBlockBytes = size_t{2} << 20;
constexpr size_t kPageBytes = 4096;
constexpr size_t kMaxSegments = size_t{2048}; // 64 GiB, the reserved range
constexpr unsigned long long kCheckEvery = 16;
// A segment freed below the ones in use is looked past, this far, on every
// kLookPastEvery-th check.
constexpr size_t kLookPast = 4;
constexpr unsigned long long kLookPastEvery = 8;
constexpr size_t kNone = ~size_t{0};
constexpr size_t kBlocksPerSegment = kSegmentBytes / kBlockBytes;
// Every fourth block is left to the allocator: when it touches one, it has
// come that far, and the thread faults in up to the next. So the thread is at
// most three blocks ahead, and takes three faults in four.
constexpr size_t kMarkerEvery = 4;

// What the thread is to do, in one word: which handing-over, which segment,
// and the block before which it stops.
constexpr uint64_t Order(uint64_t generation, size_t segment, size_t limit)
{
    return generation << 32 | uint64_t{segment} << 8 | limit;
}
constexpr uint64_t kNoOrder = ~uint64_t{0};

struct Watch {
    uintptr_t begin = 0;
    size_t segments = 0;
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::atomic<bool> released{false};
    // Under busy: the lowest segment not yet seen taken, the segments taken
    // when last looked at, and those handed to the thread.
    size_t next = 0;
    std::bitset<kMaxSegments> taken;
    std::bitset<kMaxSegments> ahead;
    size_t handedSegment = kNone;
    size_t nextMarker = 0;
    uint64_t generation = 0;
    bool threadStarted = false;
    std::atomic<bool> disabled{false};
    std::atomic<uint64_t> order{kNoOrder};
    // Set while the thread faults a segment in; `stop` asks it to leave off.
    std::atomic<bool> working{false};
    std::atomic<bool> stop{false};
    std::atomic<unsigned long> handed{0};
};

// Constant-initialized: the allocator's set-up runs before dynamic
// initializers, and so does the first allocation that looks here.
Watch watch;
sem_t wake;

uintptr_t SegmentStart(size_t segment)
{
    return watch.begin + segment * kSegmentBytes;
}

bool Resident(uintptr_t address)
{
    unsigned char state = 0;
    return mincore(reinterpret_cast<void *>(address), kPageBytes, &state) == 0 && (state & 1);
}

void *FaultIn(void *)
{
    uint64_t doing = kNoOrder >> 32; // the generation being worked on
    size_t nextBlock = 0;
    for (;;) {
        while (sem_wait(&wake) != 0 && errno == EINTR) {
        }
        watch.working.store(true, std::memory_order_seq_cst);
        const uint64_t order = watch.order.load(std::memory_order_acquire);
        if (order != kNoOrder) {
            const size_t segment = (order >> 8) & 0xFFFFFF;
            const size_t limit = order & 0xFF;
            if (order >> 32 != doing) {
                doing = order >> 32;
                nextBlock = 1; // the first block holds the header the allocator just wrote
            }
            for (; nextBlock < limit; ++nextBlock) {
                if (watch.stop.load(std::memory_order_seq_cst)
                    || watch.order.load(std::memory_order_acquire) >> 32 != doing)
                    break; // trimmed, or the allocator has moved on to a newer segment
                const uintptr_t block = SegmentStart(segment) + nextBlock * kBlockBytes;
                if (nextBlock % kMarkerEvery != 0 && !Resident(block))
                    madvise(reinterpret_cast<void *>(block), kBlockBytes, MADV_POPULATE_WRITE);
            }
        }
        watch.working.store(false, std::memory_order_seq_cst);
    }
    return nullptr;
}

// MADV_POPULATE_WRITE came with Linux 5.14; without it nothing is faulted.
bool KernelCanPopulate()
{
    void *page = mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    const bool can = madvise(page, kPageBytes, MADV_POPULATE_WRITE) == 0;
    munmap(page, kPageBytes);
    return can;
}

bool StartThread()
{
    if (sem_init(&wake, 0, 0) != 0)
        return false;
    // Signals are for the program's own threads.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    const bool started = pthread_create(&thread, nullptr, &FaultIn, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started)
        return false;
    pthread_setname_np(thread, "fault-ahead");
    pthread_detach(thread);
    return true;
}

void Publish()
{
    const size_t limit = std::min(watch.nextMarker, kBlocksPerSegment);
    watch.order.store(Order(watch.generation, watch.handedSegment, limit), std::memory_order_release);
    sem_post(&wake);
}

void HandOver(size_t segment)
{
    if (!watch.threadStarted) {
        watch.threadStarted = true;
        watch.disabled = !StartThread();
    }
    if (watch.disabled.load(std::memory_order_relaxed))
        return;
    watch.ahead[segment] = true;
    watch.handedSegment = segment;
    watch.nextMarker = kMarkerEvery;
    ++watch.generation;
    watch.handed.fetch_add(1, std::memory_order_relaxed);
    Publish();
}

// Lets the thread go on to the next marker once the allocator reached this one.
void FollowAllocator()
{
    if (watch.handedSegment == kNone || watch.nextMarker >= kBlocksPerSegment)
        return;
    if (!Resident(SegmentStart(watch.handedSegment) + watch.nextMarker * kBlockBytes))
        return;
    watch.nextMarker += kMarkerEvery;
    Publish();
}

// A segment the allocator took since the last look.
void Taken(size_t segment)
{
    watch.taken[segment] = true;
    if (segment == 0 || segment + 1 >= watch.segments)
        return;
    const bool streaming = watch.ahead[segment - 1] || Resident(SegmentStart(segment) - kBlockBytes);
    if (streaming)
        HandOver(segment);
}

void Look(unsigned long long heartbeat)
{
    if (watch.released.exchange(false, std::memory_order_relaxed)) {
        watch.next = 0; // freed segments are taken again from the bottom
        watch.ahead.reset(); // and what was faulted ahead may have gone back
        watch.handedSegment = kNone;
    }
    const size_t lookPast = heartbeat % (kCheckEvery * kLookPastEvery) == 0 ? kLookPast : 0;
    size_t gap = 0;
    for (size_t segment = watch.next; segment < watch.segments && gap <= lookPast; ++segment) {
        if (!Resident(SegmentStart(segment))) {
            watch.taken[segment] = false;
            watch.ahead[segment] = false;
            ++gap;
            continue;
        }
        gap = 0;
        watch.next = segment + 1;
        if (!watch.taken[segment])
            Taken(segment);
    }
    FollowAllocator();
}

void Check(bool force, unsigned long long heartbeat, void *)
{
    if (force || heartbeat % kCheckEvery != 0 || watch.disabled.load(std::memory_order_relaxed))
        return;
    if (watch.busy.test_and_set(std::memory_order_acquire))
        return; // another thread is looking
    Look(heartbeat);
    watch.busy.clear(std::memory_order_release);
}

} // namespace

void StartFaultingAhead(uintptr_t begin, size_t bytes)
{
    watch.begin = begin;
    watch.segments = std::min(bytes / kSegmentBytes, kMaxSegments);
    if (!KernelCanPopulate()) {
        watch.disabled = true;
        return;
    }
    mi_register_deferred_free(&Check, nullptr);
}

void StopFaultingAhead()
{
    watch.released.store(true, std::memory_order_relaxed);
    watch.order.store(kNoOrder, std::memory_order_release);
    watch.stop.store(true, std::memory_order_seq_cst);
    // At most the block being faulted in now, a few milliseconds.
    while (watch.working.load(std::memory_order_seq_cst))
        sched_yield();
    watch.stop.store(false, std::memory_order_seq_cst);
}

extern "C" __attribute__((visibility("default"))) bool QuenloFaultsAhead()
{
    return watch.segments != 0 && !watch.disabled.load(std::memory_order_relaxed);
}

extern "C" __attribute__((visibility("default"))) unsigned long QuenloSegmentsFaultedAhead()
{
    return watch.handed.load(std::memory_order_relaxed);
}

#endif
