// Counts the bytes the process holds on the heap, exactly: the C allocation
// functions are replaced by ones that forward to the C library's allocator
// and add up the usable size of every block. The C library's own statistics
// (mallinfo2) also count blocks parked in its per-thread caches and drift
// with the order of frees, which hides a slow growth or fakes one.
// The sanitizer build brings its own allocator, which keeps an exact count.

#include "HeapCounter.h"

#if defined(__SANITIZE_ADDRESS__)

extern "C" size_t __sanitizer_get_current_allocated_bytes();

size_t CountedHeapBytes()
{
    return __sanitizer_get_current_allocated_bytes();
}

#else

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <malloc.h>
#include <unistd.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

std::atomic<size_t> heapBytes{0};

void *Counted(void *block)
{
    if (block)
        heapBytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
    return block;
}

void Uncount(void *block)
{
    if (block)
        heapBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
}

} // namespace

size_t CountedHeapBytes()
{
    return heapBytes.load(std::memory_order_relaxed);
}

extern "C" {

void *malloc(size_t size) { return Counted(__libc_malloc(size)); }

void *calloc(size_t count, size_t size) { return Counted(__libc_calloc(count, size)); }

void free(void *block)
{
    Uncount(block);
    __libc_free(block);
}

void *realloc(void *block, size_t size)
{
    const size_t before = block ? malloc_usable_size(block) : 0;
    void *moved = __libc_realloc(block, size);
    // A failed realloc leaves the block as it was; a realloc to size 0
    // frees it and may answer null.
    if (!moved && size != 0)
        return nullptr;
    heapBytes.fetch_sub(before, std::memory_order_relaxed);
    return Counted(moved);
}

void *memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }

void *aligned_alloc(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }

int posix_memalign(void **result, size_t alignment, size_t size)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *block = __libc_memalign(alignment, size);
    if (!block && size != 0)
        return ENOMEM;
    *result = Counted(block);
    return 0;
}

void *valloc(size_t size) { return Counted(__libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size)); }

void *pvalloc(size_t size)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return Counted(__libc_memalign(page, (size + page - 1) & ~(page - 1)));
}

} // extern "C"

#endif
