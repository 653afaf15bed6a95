#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program from the build folder.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-dependencies.sh
# Configured once; later builds re-run cmake by themselves when a build file
# changed. Only what the program needs is built here (no tests, tools or
# benchmarks), so an unchanged tree starts at once.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" \
  --target Quenlo Quenlo_DLL_Layout Quenlo_DLL_FlowItem quenlo_rcc quenlo_templates
if [ ! -x build/Quenlo ]; then
  echo "The build did not produce build/Quenlo." >&2
  exit 1
fi
# Started from its own folder, where the log file, modules/ and templates/ are.
cd build
exec ./Quenlo
