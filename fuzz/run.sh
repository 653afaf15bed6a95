#!/usr/bin/env bash
# fuzz/run.sh [SECONDS [RUNS]]
# Builds the fuzz targets in build-fuzz/ (clang + libFuzzer), replays every
# input in fuzz/regressions/, then runs each target over its corpus for at
# most SECONDS (default 30) or RUNS executions (default 200000; -1: no limit).
# The corpora in the repository are only read: new inputs, and any input
# that fails, go to a work folder, $QUENLO_FUZZ_WORK if set (kept, so a long
# run can be resumed), otherwise a temporary one that is removed unless a
# target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
runs=${2:-200000}
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLO_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_gds_reader fuzz_techfile fuzz_flow_json fuzz_geometry
ctest --test-dir build-fuzz -R '^fuzz\.' --output-on-failure --no-tests=error </dev/null

work=${QUENLO_FUZZ_WORK:-}
keep=1
if [ -z "$work" ]; then
  work=$(mktemp -d)
  keep=0
fi
for pair in gds_reader:gds techfile:techfile flow_json:flow geometry:geometry; do
  target=${pair%%:*}
  folder=${pair##*:}
  mkdir -p "$work/$folder/corpus" "$work/$folder/failures"
  log="$work/$folder/fuzz.log"
  echo "fuzz_$target: up to ${seconds}s / $runs runs"
  # Only the first folder receives new inputs.
  inputs=("$work/$folder/corpus" "fuzz/corpus/$folder")
  [ -d "fuzz/regressions/$folder" ] && inputs+=("fuzz/regressions/$folder")
  # Only the flow target meets the framework's JSON parser, only the
  # geometry target Boost.Polygon's formation (fuzz/lsan.supp).
  lsan=""
  if [ "$target" = flow_json ] || [ "$target" = geometry ]; then lsan="suppressions=$PWD/fuzz/lsan.supp"; fi
  if ! LSAN_OPTIONS="$lsan" build-fuzz/fuzz_"$target" -runs="$runs" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -dict="fuzz/$folder.dict" -artifact_prefix="$work/$folder/failures/" "${inputs[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target failed; the input is in $work/$folder/failures/" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units' "$log" || true
done
[ "$keep" -eq 1 ] || rm -rf "$work"
