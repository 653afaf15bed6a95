#!/usr/bin/env bash
# bench/opsbench.sh [RUNS] : the layer operations of the layout library
# (AND, XOR, and a growth by 50 units in corner mode 2, flat) against
# KLayout's Region doing the same, in one run, on the 1 M random
# overlapping rectangles (their shapes taken in turn as the two operands),
# the 200 k random polygons at any angle and 45 degrees (the same), and
# klayout-algo-net_proc_au3.gds (its two busiest layers). Medians of RUNS
# (default 1) of the operation's time, and the peak resident memory of the
# whole process (read included). Goals: <= 0.5 x KLayout on Manhattan data,
# <= 1.0 x on general data, peak memory <= KLayout's.
#   BENCH_DATA   folder of the generated files (default ${TMPDIR:-/tmp}/quenlo-bench)
#   BENCH_BUILD  build folder (default build/ of the repository)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build}
data=${BENCH_DATA:-${TMPDIR:-/tmp}/quenlo-bench}
runs=${1:-1}
say() { echo "opsbench: $*" >&2; }
[[ -x $build/opsbench && -x $build/gdsgen ]] || cmake --build "$build" --target opsbench gdsgen >&2
source "$root/bench/common.sh"
kinds=(rects general)
generate_inputs
files=("$data/rects.gds" "$data/general.gds")
real=$root/../shared/testdata/gds/klayout-algo-net_proc_au3.gds
[[ -f $real ]] && files+=("$real")

printf '%-28s %-5s %9s %9s %7s %9s %9s %7s  %s\n' file op "ours ms" "KLayout" ratio "ours MB" "KLayout" ratio "polygons ours/KLayout"
for file in "${files[@]}"; do
    for op in and xor size; do
        ours=() theirs=() our_mb=() their_mb=()
        for ((r = 0; r < runs; r++)); do
            out=$( { /usr/bin/time -f 'rss=%M' "$build/opsbench" "$file" $op; } 2>&1 )
            ours+=("$(value op "$out")"); our_mb+=($(( $(value rss "$out") / 1024 ))); our_polys=$(value polygons "$out")
            a=$(grep -o 'a=[^ ]*' <<<"$out" | cut -d= -f2) b=$(grep -o ' b=[^ ]*' <<<"$out" | cut -d= -f2)
            out=$( { /usr/bin/time -f 'rss=%M' klayout -b -r "$root/bench/klayout_ops.py" -rd file="$file" -rd op=$op -rd a="$a" -rd b="$b"; } 2>&1 )
            theirs+=("$(value op "$out")"); their_mb+=($(( $(value rss "$out") / 1024 ))); their_polys=$(value polygons "$out")
        done
        o=$(median "${ours[@]}") t=$(median "${theirs[@]}") om=$(median "${our_mb[@]}") tm=$(median "${their_mb[@]}")
        printf '%-28s %-5s %9s %9s %7.2f %9s %9s %7.2f  %s/%s\n' "$(basename "$file")" $op "$o" "$t" \
            "$(awk -v a="$o" -v b="$t" 'BEGIN { print (b > 0 ? a / b : 0) }')" "$om" "$tm" \
            "$(awk -v a="$om" -v b="$tm" 'BEGIN { print a / b }')" "$our_polys" "$their_polys"
    done
done
