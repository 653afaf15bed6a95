#!/usr/bin/env bash
# bench/viewfill.sh [RUNS] : the viewer's two drawings (the white outline,
# and the filled drawing of layer colours with every layer shown) on every
# generated file, 1000 x 800 pixels: our read time, the first complete
# fitted picture and the slowest of the zoom and pan steps, each as a ratio
# to our read of the same file in the same run. Goals: picture <= 0.5 x
# read, step <= 0.1 x read. Called by bench/run.sh; runs alone as well (the
# files are made here when missing).
#
#   RUNS          processes per file and drawing, medians reported (default 3; also BENCH_RUNS)
#   BENCH_DATA    folder of the generated files (default ${TMPDIR:-/tmp}/quenlo-bench)
#   BENCH_BUILD   build folder (default build/ of the repository)
#   BENCH_VIEW_KINDS  the files, by gdsgen kind (default: all of them below)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build}
runs=${1:-${BENCH_RUNS:-3}}
data=${BENCH_DATA:-${TMPDIR:-/tmp}/quenlo-bench}
read -r -a kinds <<<"${BENCH_VIEW_KINDS:-flat hier poly turned deep huge cells}"
steps=(zoom_centre zoom_low_left zoom_up_right pan_right pan_down deep)

if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bench/viewfill.sh [RUNS]  (RUNS a positive number, got '$runs')" >&2
    exit 2
fi

say() { echo "viewfill bench: $*" >&2; }

source "$root/bench/common.sh"
build_tools viewbench gdsgen
generate_inputs

declare -A result
for kind in "${kinds[@]}"; do
    file=$data/$kind.gds
    cat "$file" >/dev/null # page cache warm
    for drawing in outline filled; do
        options=(--steps)
        suffix=
        if [[ $drawing == filled ]]; then options+=(--filled); suffix=_colours; fi
        declare -A samples=()
        say "$kind, $drawing: $runs runs"
        for ((run = 1; run <= runs; ++run)); do
            out=$("$build/viewbench" "${options[@]}" "$file" 2>&1) || { say "viewbench failed on $file:"; echo "$out" >&2; exit 1; }
            samples[read]+=" $(value read_ms "$out")"
            samples[fit]+=" $(value fit_ms "$out")"
            worst=0
            for step in "${steps[@]}"; do
                t=$(value "${step}${suffix}_ms" "$out")
                ((t > worst)) && worst=$t
            done
            samples[step]+=" $worst"
        done
        for key in read fit step; do
            # shellcheck disable=SC2086
            result[$kind.$drawing.$key]=$(median ${samples[$key]})
        done
        unset samples
    done
done

echo
echo "Viewer drawings, 1000 x 800 pixels: medians of $runs runs, times in ms; files in $data"
echo "(step: the slowest of the zoom and pan steps of one run)"
printf '%-7s %-8s %7s %8s %-17s %6s %-17s\n' file drawing read picture "picture/read" step "step/read"
for kind in "${kinds[@]}"; do
    for drawing in outline filled; do
        awk -v kind="$kind" -v drawing="$drawing" -v read="${result[$kind.$drawing.read]}" \
            -v fit="${result[$kind.$drawing.fit]}" -v step="${result[$kind.$drawing.step]}" '
            BEGIN {
                f = read > 0 ? fit / read : 0
                s = read > 0 ? step / read : 0
                printf "%-7s %-8s %7d %8d %5.2f <=0.5 %-5s %6d %5.2f <=0.1 %-5s\n", kind, drawing, read, fit, f,
                       f <= 0.5 ? "ok" : "MISS", step, s, s <= 0.1 ? "ok" : "MISS"
            }'
    done
done
