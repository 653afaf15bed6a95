// Page faults taken ahead of the allocator, on a thread of their own.
//
// Reading a large layout touches hundreds of megabytes of fresh memory, and
// every first touch is a page fault. While free 2 MiB blocks are at hand (the
// memory this process or the one before it freed a moment ago) a huge page
// costs about 0.25 ms; when the kernel must first get them back, as after
// another program ran, it costs about 1.9 ms, more than the 1.25 ms of the
// 512 small pages it replaces. Measured on our virtual machines, reading
// right after KLayout: flat 355 ms with huge pages, 336 ms without, 229 ms
// with the faults taken here while the reader parses.
//
// The allocator's range is watched from mimalloc's deferred-free hook, which
// it calls on its slow path on the allocating thread; every 16th call looks
// whether the allocator has taken the next 32 MiB segment (its first page,
// the segment's header, is then resident). When the segment before it was
// filled to its end, the allocator is streaming through memory, and the
// thread here faults in the rest of the new segment, one 2 MiB block at a
// time with MADV_POPULATE_WRITE, which leaves the content alone: the
// allocator may already use a block. Segments taken by threads that
// allocate little are never filled to their end, so an idle program faults
// nothing ahead; after a read at most the unused part of its last segment
// stays resident, to be used by the next.

#if defined(QUENLO_ALLOCATOR_mimalloc)

#include "FaultAhead.h"

#include <mimalloc.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <csignal>

#include <pthread.h>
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
    bool threadStarted = false;
    std::atomic<bool> disabled{false};
    // The segment the thread is to fault in; a newer one replaces it.
    std::atomic<size_t> wanted{kNone};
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
    for (;;) {
        while (sem_wait(&wake) != 0 && errno == EINTR) {
        }
        const size_t segment = watch.wanted.exchange(kNone, std::memory_order_acq_rel);
        if (segment == kNone)
            continue;
        // The first block holds the header the allocator just wrote.
        for (uintptr_t block = SegmentStart(segment) + kBlockBytes; block < SegmentStart(segment + 1);
             block += kBlockBytes) {
            if (watch.wanted.load(std::memory_order_acquire) != kNone)
                break; // the allocator has moved on to a newer segment
            if (!Resident(block))
                madvise(reinterpret_cast<void *>(block), kBlockBytes, MADV_POPULATE_WRITE);
        }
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

void HandOver(size_t segment)
{
    if (!watch.threadStarted) {
        watch.threadStarted = true;
        watch.disabled = !StartThread();
    }
    if (watch.disabled.load(std::memory_order_relaxed))
        return;
    watch.ahead[segment] = true;
    watch.wanted.store(segment, std::memory_order_release);
    watch.handed.fetch_add(1, std::memory_order_relaxed);
    sem_post(&wake);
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
    if (watch.released.exchange(false, std::memory_order_relaxed))
        watch.next = 0; // freed segments are taken again from the bottom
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

void FaultAheadAfterRelease()
{
    watch.released.store(true, std::memory_order_relaxed);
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
