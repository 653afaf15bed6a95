// Tunes the allocator linked into an executable (see Allocator.cmake). The
// layout model touches hundreds of megabytes of fresh memory; with 4 KiB
// pages the page faults alone cost more than parsing, so ask for huge pages.

#if defined(QUENLO_ALLOCATOR_jemalloc)
extern "C" {
// Read by jemalloc when it initialises; the symbol must be in the executable.
__attribute__((used)) const char *malloc_conf = "thp:always,metadata_thp:auto";
}
#elif defined(QUENLO_ALLOCATOR_mimalloc)
#include <mimalloc.h>
namespace {
struct MimallocSetup {
    MimallocSetup() { mi_option_enable(mi_option_large_os_pages); }
};
// Runs before main, ahead of the allocations that build layouts.
__attribute__((init_priority(101))) MimallocSetup mimallocSetup;
}
#endif
