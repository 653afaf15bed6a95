# One switch for the whole tree: every target, the tests included, is built
# with ASan + UBSan so a fault anywhere stops the run.
if(QUENLO_SANITIZE)
  set(QUENLO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${QUENLO_SANITIZER_FLAGS} -O1 -g)
  add_link_options(${QUENLO_SANITIZER_FLAGS})
endif()
