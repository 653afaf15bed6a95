# Building the layout model is dominated by millions of small allocations;
# mimalloc serves them faster and packs them tighter than glibc's malloc.
# It is linked into executables only: the libraries and modules they load
# resolve malloc to it as well, so all share one heap.
set(QUENLO_ALLOCATOR "mimalloc" CACHE STRING "Heap allocator of the executables: mimalloc, jemalloc or system")
set_property(CACHE QUENLO_ALLOCATOR PROPERTY STRINGS mimalloc jemalloc system)
if(QUENLO_SANITIZE)
  set(QUENLO_ALLOCATOR system) # the sanitizers bring their own allocator
endif()

if(QUENLO_ALLOCATOR STREQUAL "mimalloc")
  find_library(QUENLO_ALLOCATOR_LIBRARY NAMES mimalloc REQUIRED)
  find_path(QUENLO_MIMALLOC_INCLUDE_DIR mimalloc.h REQUIRED)
elseif(QUENLO_ALLOCATOR STREQUAL "jemalloc")
  find_library(QUENLO_ALLOCATOR_LIBRARY NAMES jemalloc REQUIRED)
endif()

add_library(quenlo_allocator STATIC ${CMAKE_SOURCE_DIR}/cmake/AllocatorSetup.cpp ${CMAKE_SOURCE_DIR}/cmake/FaultAhead.cpp)
target_compile_definitions(quenlo_allocator PRIVATE QUENLO_ALLOCATOR_${QUENLO_ALLOCATOR})
if(QUENLO_ALLOCATOR STREQUAL "mimalloc")
  target_include_directories(quenlo_allocator PRIVATE ${QUENLO_MIMALLOC_INCLUDE_DIR})
endif()

# Gives an executable the project's allocator.
function(quenlo_use_allocator target)
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive quenlo_allocator -Wl,--no-whole-archive)
  if(QUENLO_ALLOCATOR STREQUAL "mimalloc")
    # The layout library looks these up (weakly) to hand memory back after a
    # release and after a read.
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=QuenloReturnFreeMemory
                        -Wl,--export-dynamic-symbol=QuenloTrimFreeMemory)
  endif()
  if(QUENLO_ALLOCATOR_LIBRARY)
    target_link_libraries(${target} PRIVATE -Wl,--no-as-needed ${QUENLO_ALLOCATOR_LIBRARY} -Wl,--as-needed)
  endif()
endfunction()
