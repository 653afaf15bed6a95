#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program from the build folder.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc 2>/dev/null || echo 2)"
if [ -x build/Quenlo ]; then
  cd build
  exec ./Quenlo
fi
echo "Built the layout library and tools in build/; the program Quenlo is not part of the build yet."
