#!/usr/bin/env bash
# bench/geombench.sh [RUNS] : the flat merge (Heal) of the layout library
# against KLayout's Region.merged() on the same files, in one run: 1 M
# random overlapping rectangles (Manhattan), 200 k random overlapping
# polygons at any angle and 45 degrees, and klayout-algo-net_proc_au3.gds
# (every layer, through its hierarchy). Medians of RUNS (default 3) of the
# merge time, and the peak resident memory of the whole process (read
# included) of each. Goals: merge <= 0.5 x KLayout on Manhattan data,
# <= 1.0 x on general data, peak memory <= KLayout's.
#   BENCH_DATA   folder of the generated files (default ${TMPDIR:-/tmp}/quenlo-bench)
#   BENCH_BUILD  build folder (default build/ of the repository)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build}
data=${BENCH_DATA:-${TMPDIR:-/tmp}/quenlo-bench}
runs=${1:-3}
say() { echo "geombench: $*" >&2; }
[[ -x $build/healbench && -x $build/gdsgen ]] || cmake --build "$build" --target healbench gdsgen >&2
source "$root/bench/common.sh"
mkdir -p "$data"
for kind in rects general; do
    [[ -s $data/$kind.gds ]] || { say "generating $data/$kind.gds"; "$build/gdsgen" $kind "$data/$kind.gds.part"; mv "$data/$kind.gds.part" "$data/$kind.gds"; }
done
files=("$data/rects.gds" "$data/general.gds")
real=$root/../shared/testdata/gds/klayout-algo-net_proc_au3.gds
[[ -f $real ]] && files+=("$real")

printf '%-28s %9s %9s %7s %9s %9s %7s  %s\n' file "ours ms" "KLayout" ratio "ours MB" "KLayout" ratio "polygons ours/KLayout"
for file in "${files[@]}"; do
    ours=() theirs=() our_mb=() their_mb=()
    for ((r = 0; r < runs; r++)); do
        out=$( { /usr/bin/time -f 'rss=%M' "$build/healbench" "$file"; } 2>&1 )
        ours+=("$(value heal "$out")"); our_mb+=($(( $(value rss "$out") / 1024 ))); our_polys=$(value out "$out")
        out=$( { /usr/bin/time -f 'rss=%M' klayout -b -r "$root/bench/klayout_merge.py" -rd file="$file"; } 2>&1 )
        theirs+=("$(value merge "$out")"); their_mb+=($(( $(value rss "$out") / 1024 ))); their_polys=$(value polygons "$out")
    done
    o=$(median "${ours[@]}") t=$(median "${theirs[@]}") om=$(median "${our_mb[@]}") tm=$(median "${their_mb[@]}")
    printf '%-28s %9s %9s %7.2f %9s %9s %7.2f  %s/%s\n' "$(basename "$file")" "$o" "$t" \
        "$(awk -v a="$o" -v b="$t" 'BEGIN { print (b > 0 ? a / b : 0) }')" "$om" "$tm" \
        "$(awk -v a="$om" -v b="$tm" 'BEGIN { print a / b }')" "$our_polys" "$their_polys"
done
