#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in the normal
# build (the runnable install in build/) and in an AddressSanitizer +
# UndefinedBehaviorSanitizer build (build-sanitize/), then runs the fuzz
# targets briefly (build-fuzz/, clang). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-dependencies.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUENLO_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"

# The tests run side by side on every core; each GUI test starts an X server
# of its own (tests/with-own-display.sh). No display problem may hang a run,
# so every test also has a ctest timeout.
run_tests() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error --timeout 600 -j"$jobs" </dev/null
}

run_tests build
# Mesa's software GL driver leaks a few blocks per GL context and has no
# frame pointers, so its leaks cannot be told apart by a suppression. The
# sanitizer run therefore goes without GL (the viewer then paints through
# its fallback); the GL pixels are checked in the normal run.
# intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 takes a dynamic
# TLS block that happens to start 16 bytes into a page for a pre-2.25 glibc
# block header and reads a range from the two words before it; the leak
# check at exit then dies in its tracer ("Tracer caught signal 11"), about
# one GUI test run in thirty, with no leak found. Without the interceptor
# what dynamic TLS points to is still found: glibc puts those blocks on the
# heap, reached from each thread's static TLS.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
QT_XCB_GL_INTEGRATION=none \
  run_tests build-sanitize

# The fuzz targets (clang build in build-fuzz/): replay the corpus and every
# input that once failed, then explore each target briefly, about a minute
# in all.
./fuzz/run.sh 30
echo "All tests passed in both builds and the fuzz runs."
