#!/usr/bin/env bash
# gdsdump_memcheck.sh GDSDUMP FOLDER
# Runs `gdsdump --copy --write` on every .gds file of FOLDER under valgrind
# memcheck, so the reader, the copy and the writer are all checked.
# Exits 77 (skipped) when valgrind or the folder is missing.
set -euo pipefail
gdsdump=$1
folder=$2
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed: skipped"
  exit 77
fi
shopt -s nullglob
files=("$folder"/*.gds)
if [ ${#files[@]} -eq 0 ]; then
  echo "no .gds files in $folder: skipped"
  exit 77
fi
# The executables link mimalloc (or jemalloc); the synonym makes valgrind
# replace that allocator's malloc and free as it does glibc's, so that every
# block is tracked. mimalloc exports new, new[] and malloc (and their
# releases) at one address each, so valgrind cannot tell which one a block
# came from: mismatch reports are meaningless there and are off.
here=$(dirname "$0")
written=$(mktemp -d)
trap 'rm -rf "$written"' EXIT
valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite --show-leak-kinds=definite \
  --soname-synonyms='somalloc=lib*malloc.so*' --show-mismatched-frees=no \
  --suppressions="$here/valgrind.supp" \
  "$gdsdump" --copy --write "$written/out.gds" "${files[@]}" >/dev/null
