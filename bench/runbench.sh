#!/usr/bin/env bash
# bench/runbench.sh [RUNS] : quenlo-run against KLayout's batch mode.
#   1. Start-up and shutdown: quenlo-run on an empty flow against
#      `klayout -b -r` with an empty script (medians of RUNS x 10 starts).
#   2. Import -> Extract -> Export over the real test files
#      (../shared/testdata/gds) through GNU parallel -j4, against a KLayout
#      script doing the same through GNU parallel -j4 (medians of RUNS).
# Only ratios of one run are compared; timings on shared machines drift.
#   BENCH_BUILD   build folder (default build/ of the repository)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build}
runs=${1:-5}
real=$root/../shared/testdata/gds
say() { echo "runbench: $*" >&2; }
[[ -x $build/quenlo-run ]] || cmake --build "$build" --target quenlo-run Quenlo_DLL_Layout >&2
source "$root/bench/common.sh"
for program in klayout parallel; do
    command -v $program >/dev/null || { say "needs $program (tools/install-dependencies.sh)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s%N; }

# --- start-up ---------------------------------------------------------------
echo '{"format": "Quenlo flow", "version": 1, "items": [], "connections": []}' >"$work/empty.qflow"
: >"$work/empty.py"
ours=() theirs=()
for ((r = 0; r < runs; r++)); do
    start=$(now)
    for i in {1..10}; do "$build/quenlo-run" "$work/empty.qflow" --quiet 2>/dev/null || true; done
    ours+=($((($(now) - start) / 10000000)))
    start=$(now)
    for i in {1..10}; do klayout -b -r "$work/empty.py" >/dev/null 2>&1; done
    theirs+=($((($(now) - start) / 10000000)))
done
o=$(median "${ours[@]}") t=$(median "${theirs[@]}")
echo "Start-up and shutdown, ms per start (medians of $runs x 10)"
printf '  %-22s %8s\n  %-22s %8s\n  %-22s %8.2f   (goal <= 0.3)\n' \
    "quenlo-run, empty flow" "$o" "klayout -b -r, empty" "$t" "ours/KLayout" "$(awk -v a="$o" -v b="$t" 'BEGIN { print a / b }')"

# --- many files through GNU parallel -----------------------------------------
if [[ ! -d $real ]]; then
    say "no $real: the second table is left out"
    exit 0
fi
mkdir -p "$work/in" "$work/ours" "$work/theirs"
for f in "$real"/*.gds; do ln -s "$f" "$work/in/"; done
files=$(ls "$work/in" | wc -l)
cat >"$work/extract.qflow" <<FLOW
{"format": "Quenlo flow", "version": 2, "items": [
 {"type": 2, "name": "IMPORT", "x": 0, "y": 0, "settings": {"layoutFile": "in/placeholder.gds"}},
 {"type": 6, "name": "EXTRACT", "x": 0, "y": 100, "settings": {"layers": "0-1000"}},
 {"type": 4, "name": "EXPORT", "x": 0, "y": 200}],
 "connections": [{"from": {"item": 0, "port": 0}, "to": {"item": 1, "port": 0}},
                 {"from": {"item": 1, "port": 0}, "to": {"item": 2, "port": 0}}]}
FLOW
ours=() theirs=()
cd "$work"
for ((r = 0; r < runs; r++)); do
    start=$(now)
    parallel -j4 "$build/quenlo-run" extract.qflow --quiet --set IMPORT.layoutFile={} --set EXPORT.outputFile=ours/{/} ::: in/*.gds
    ours+=($((($(now) - start) / 1000000)))
    start=$(now)
    parallel -j4 klayout -b -r "$root/bench/klayout_extract.py" -rd input={} -rd output=theirs/{/} ::: in/*.gds >/dev/null
    theirs+=($((($(now) - start) / 1000000)))
done
o=$(median "${ours[@]}") t=$(median "${theirs[@]}")
echo
echo "Import -> Extract -> Export over $files real files, GNU parallel -j4, ms (medians of $runs)"
printf '  %-22s %8s\n  %-22s %8s\n  %-22s %8.2f   (goal <= 0.5)\n' \
    "quenlo-run" "$o" "KLayout batch script" "$t" "ours/KLayout" "$(awk -v a="$o" -v b="$t" 'BEGIN { print a / b }')"
