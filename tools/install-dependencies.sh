#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
set -euo pipefail
# clang and libclang-rt-14-dev build the fuzz targets (libFuzzer); valgrind
# runs the memory check of gdsdump; klayout is the independent reader our
# layouts are compared with; zlib1g-dev reads and writes .gds.gz files;
# parallel runs quenlo-run over many files in the batch tests; libboost-dev
# brings Boost.Polygon, the layout library's polygon engine.
packages=(g++ cmake make libgtest-dev qtbase5-dev libx11-dev xvfb xauth libmimalloc-dev zlib1g-dev
          libboost-dev clang libclang-rt-14-dev valgrind klayout parallel)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
