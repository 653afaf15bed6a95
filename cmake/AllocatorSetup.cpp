// Tunes the allocator linked into an executable (see Allocator.cmake).
//
// Huge pages were measured and left off: on our machines they made the
// first layout of a process a little faster, but once a process held more
// than about a gigabyte (a layout and its copy), every further allocation
// slowed down three- to five-fold. mimalloc's defaults stay steady.

#if defined(QUENLO_ALLOCATOR_jemalloc)
extern "C" {
// Read by jemalloc when it initialises; the symbol must be in the executable.
__attribute__((used)) const char *malloc_conf = "background_thread:false";
}
#endif
