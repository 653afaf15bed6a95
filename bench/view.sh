#!/usr/bin/env bash
# bench/view.sh [RUNS] : the viewer's painter on the three benchmark files,
# 1000 x 800 pixels: our read time, the first complete fitted picture, and
# zoom and pan steps on the hierarchical file, each as a ratio to our read
# time of the same file in the same run. Called by bench/run.sh; runs alone
# as well (the files are made by bench/run.sh, or here when missing).
#
#   RUNS          processes per file, medians reported (default 3; also BENCH_RUNS)
#   BENCH_DATA    folder of the generated files (default ${TMPDIR:-/tmp}/quenlo-bench)
#   BENCH_BUILD   build folder (default build/ of the repository)
#   BENCH_VIEW_PICTURES=DIR  also paints every file at the fitted view and
#                 at zoomed and panned views, with and without layer
#                 colours: saves the pictures to DIR when it has none, or
#                 else compares them bit for bit with those saved there (by
#                 another build of the painter) and fails when one differs
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build}
runs=${1:-${BENCH_RUNS:-3}}
data=${BENCH_DATA:-${TMPDIR:-/tmp}/quenlo-bench}
pictures=${BENCH_VIEW_PICTURES:-}
kinds=(flat hier poly)
steps=(zoom_centre zoom_low_left zoom_up_right pan_right pan_down deep)

if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bench/view.sh [RUNS]  (RUNS a positive number, got '$runs')" >&2
    exit 2
fi

say() { echo "view bench: $*" >&2; }

source "$root/bench/common.sh"
build_tools viewbench gdsgen
generate_inputs

declare -A result
for kind in "${kinds[@]}"; do
    file=$data/$kind.gds
    cat "$file" >/dev/null # page cache warm
    options=()
    if [[ $kind == hier ]]; then options=(--steps); fi
    declare -A samples=()
    say "$kind: $runs runs"
    for ((run = 1; run <= runs; ++run)); do
        out=$("$build/viewbench" "${options[@]}" "$file" 2>&1) || { say "viewbench failed on $file:"; echo "$out" >&2; exit 1; }
        for key in read fit; do
            samples[$key]+=" $(value ${key}_ms "$out")"
        done
        if [[ $kind == hier ]]; then
            for step in "${steps[@]}"; do
                samples[$step]+=" $(value ${step}_ms "$out")"
            done
        fi
    done
    for key in "${!samples[@]}"; do
        # shellcheck disable=SC2086
        result[$kind.$key]=$(median ${samples[$key]})
        result[$kind.$key.raw]=${samples[$key]}
    done
    unset samples
done

fitTarget=0.5
stepTarget=0.1
echo
echo "Viewer, 1000 x 800 pixels: medians of $runs runs, times in ms; files in $data"
printf '%-5s %8s %8s  %-16s\n' file read "picture" "picture/read"
for kind in "${kinds[@]}"; do
    awk -v kind="$kind" -v read="${result[$kind.read]}" -v fit="${result[$kind.fit]}" -v target="$fitTarget" '
        BEGIN {
            r = read > 0 ? fit / read : 0
            printf "%-5s %8d %8d  %5.2f <=%-4s %s\n", kind, read, fit, r, target, r <= target ? "ok" : "MISS"
        }'
done
echo
echo "Zoom and pan steps on hier (each a whole paint of the new view), against its read of ${result[hier.read]} ms"
printf '%-14s %8s  %-16s\n' step time "step/read"
for step in "${steps[@]}"; do
    awk -v step="$step" -v read="${result[hier.read]}" -v time="${result[hier.$step]}" -v target="$stepTarget" '
        BEGIN {
            r = read > 0 ? time / read : 0
            printf "%-14s %8d  %5.2f <=%-4s %s\n", step, time, r, target, r <= target ? "ok" : "MISS"
        }'
done
echo
echo "Each run (ms):"
for kind in "${kinds[@]}"; do
    printf '  %-5s read%s | picture%s\n' "$kind" "${result[$kind.read.raw]}" "${result[$kind.fit.raw]}"
done
for step in "${steps[@]}"; do
    printf '  hier  %s%s\n' "$step" "${result[hier.$step.raw]}"
done

if [[ -n $pictures ]]; then
    files=("$data/flat.gds" "$data/hier.gds" "$data/poly.gds")
    echo
    if [[ -d $pictures ]] && compgen -G "$pictures/*.png" >/dev/null; then
        say "comparing pictures with $pictures"
        "$build/viewbench" --compare "$pictures" "${files[@]}" 2>/dev/null
        echo "pictures: all the same as in $pictures"
    else
        say "saving pictures to $pictures"
        "$build/viewbench" --pictures "$pictures" "${files[@]}" >/dev/null 2>&1
        echo "pictures: saved to $pictures"
    fi
fi
