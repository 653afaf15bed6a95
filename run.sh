#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program from the build folder.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc 2>/dev/null || echo 2)"
if [ ! -x build/Quenlo ]; then
  echo "The build did not produce build/Quenlo." >&2
  exit 1
fi
# Started from its own folder, where the log file, modules/ and templates/ are.
cd build
exec ./Quenlo
