#!/usr/bin/env bash
# bench/run.sh [RUNS] : reading speed of the layout library against KLayout
# and against the floor program, and its writing speed against its own
# reading, on three generated GDSII files.
#
#   RUNS            runs of each contender per file, medians reported
#                   (default 5; also BENCH_RUNS)
#   BENCH_DATA      folder of the generated files, outside the repository
#                   (default ${TMPDIR:-/tmp}/quenlo-bench); made once and
#                   reused, delete it to generate anew
#   BENCH_BUILD     build folder (default build/ of the repository); built
#                   when a program is missing
#   BENCH_COLD=1    the cold case: 10 s idle before every run, so that the
#                   memory freed by the run before has gone back to the host
#                   (virtual machines take back free memory within seconds);
#                   every run counts. Takes about ten minutes more.
# Timings on shared machines drift, so only ratios of one run are compared.
#
# Besides the first read and copy of a process, each "copy" run releases
# everything, then reads and copies again in the same process ("again"):
# a long session must keep its speed. After the runs, one process per file
# reads and copies, releases and waits 2 s: its resident size then against
# its size before the first read ("idle"). Then the state after another
# program: each of our reads right after a KLayout read (interleaved); then
# each file written gzip-compressed, and read by us and by KLayout. Last,
# bench/view.sh: the viewer's paints of the same files against their read;
# bench/viewfill.sh: both of the viewer's drawings on every generated file;
# the flow canvas's growth with its item count (flowbench); and quenlo-run
# against KLayout's batch mode (bench/runbench.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build}
runs=${1:-${BENCH_RUNS:-5}}
cold=${BENCH_COLD:-0}
data=${BENCH_DATA:-${TMPDIR:-/tmp}/quenlo-bench}
kinds=(flat hier poly)

if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bench/run.sh [RUNS]  (RUNS a positive number, got '$runs')" >&2
    exit 2
fi

say() { echo "bench: $*" >&2; }

# --- programs -------------------------------------------------------------
missing=0
for program in gdsdump gdsgen gdsfloor libQuenlo_DLL_Layout.so; do
    [[ -e $build/$program ]] || missing=1
done
if ((missing)); then
    say "building $build"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >&2
    # Only what the benchmark runs, so unrelated work in progress cannot stop it.
    cmake --build "$build" -j2 --target gdsdump gdsgen gdsfloor >&2
fi

if ! command -v klayout >/dev/null 2>&1; then
    say "installing KLayout"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    if ! "${sudo[@]}" apt-get install -y --no-install-recommends klayout >&2; then
        "${sudo[@]}" apt-get update >&2
        "${sudo[@]}" apt-get install -y --no-install-recommends klayout >&2
    fi
fi

# --- input files ------------------------------------------------------------
source "$root/bench/common.sh"
generate_inputs

# --- measuring --------------------------------------------------------------
# One run of a contender on $file; prints what it reports.
contender() {
    case $1 in
    read) "$build/gdsdump" --time "$file" 2>&1 >/dev/null ;;
    copy) "$build/gdsdump" --copy --time --again "$file" 2>&1 >/dev/null ;;
    write) "$build/gdsdump" --write "$written" --time "$file" 2>&1 >/dev/null ;;
    klayout) klayout -b -r "$root/bench/klayout_read.py" -rd file="$file" 2>&1 ;;
    floor) "$build/gdsfloor" "$file" 2>&1 ;;
    esac
}

declare -A result
# The writer's output goes beside the inputs (same file system), one file
# at a time, removed at the end.
written=$data/written.gds
trap 'rm -f "$written"' EXIT
for kind in "${kinds[@]}"; do
    file=$data/$kind.gds
    cat "$file" >/dev/null # page cache warm for every contender alike
    reads=() copies=() writes=() rereads=() recopies=() peers=() floors=() peaks=()
    for name in read copy write klayout floor; do
        say "$kind: $name, $runs runs"
        # Hot (default): run 0 is not counted. Fresh memory costs far more
        # on first touch here than re-used memory, and a process gets the
        # pages its predecessor freed; so each contender is timed after one
        # of its own. Cold: every run comes after 10 s of idling instead.
        first=0
        if ((cold)); then first=1; fi
        for ((run = first; run <= runs; ++run)); do
            if ((cold)); then sleep 10; fi
            out=$(contender "$name") || { say "$name failed on $file:"; echo "$out" >&2; exit 1; }
            if ((run == 0)); then continue; fi
            case $name in
            read)
                reads+=("$(value read_ms "$out")")
                peaks+=("$(value rss_kb "$out")")
                ;;
            copy)
                copies+=("$(value copy_ms "$out")")
                rereads+=("$(value reread_ms "$out")")
                recopies+=("$(value recopy_ms "$out")")
                ;;
            write) writes+=("$(value write_ms "$out")") ;;
            klayout) peers+=("$(value klayout_ms "$out")") ;;
            floor) floors+=("$(value floor_ms "$out")") ;;
            esac
        done
    done
    result[$kind.size]=$(stat -c %s "$file")
    result[$kind.read]=$(median "${reads[@]}")
    result[$kind.copy]=$(median "${copies[@]}")
    result[$kind.write]=$(median "${writes[@]}")
    result[$kind.reread]=$(median "${rereads[@]}")
    result[$kind.recopy]=$(median "${recopies[@]}")
    result[$kind.peer]=$(median "${peers[@]}")
    result[$kind.floor]=$(median "${floors[@]}")
    result[$kind.peak]=$(median "${peaks[@]}")
    result[$kind.raw]="read ${reads[*]} | copy ${copies[*]} | write ${writes[*]} | again: read ${rereads[*]} copy ${recopies[*]} | KLayout ${peers[*]} | floor ${floors[*]}"
    out=$("$build/gdsdump" --copy --memory "$file" 2>&1 >/dev/null) || { say "gdsdump --memory failed on $file:"; echo "$out" >&2; exit 1; }
    result[$kind.idle]=$(value idle_kb "$out")
    result[$kind.released]=$(value released_kb "$out")

    # After another program: each of our reads right after a KLayout read of
    # the same file, the state a user is in when something else ran before.
    # The memory KLayout freed is not at hand in whole 2 MiB blocks.
    say "$kind: read after KLayout, $runs runs"
    afterReads=() afterPeers=()
    for ((run = 1; run <= runs; ++run)); do
        out=$(contender klayout) || { say "klayout failed on $file:"; echo "$out" >&2; exit 1; }
        afterPeers+=("$(value klayout_ms "$out")")
        out=$(contender read) || { say "read failed on $file:"; echo "$out" >&2; exit 1; }
        afterReads+=("$(value read_ms "$out")")
    done
    result[$kind.afterRead]=$(median "${afterReads[@]}")
    result[$kind.afterPeer]=$(median "${afterPeers[@]}")
    result[$kind.raw]+=" | after KLayout: read ${afterReads[*]} KLayout ${afterPeers[*]}"

    # Compressed: the same file written as .gds.gz by our writer (timed),
    # read by us and by KLayout, each after one run of its own not counted.
    compressed=$data/$kind.gds.gz
    say "$kind: compressed, $runs runs"
    out=$("$build/gdsdump" --write "$compressed" --time "$file" 2>&1 >/dev/null) ||
        { say "writing $compressed failed:"; echo "$out" >&2; exit 1; }
    gzWrites=() gzReads=() gzPeers=()
    for ((run = 0; run <= runs; ++run)); do
        out=$("$build/gdsdump" --write "$compressed" --time "$file" 2>&1 >/dev/null) || exit 1
        w=$(value write_ms "$out")
        out=$("$build/gdsdump" --time "$compressed" 2>&1 >/dev/null) || { say "reading $compressed failed"; exit 1; }
        r=$(value read_ms "$out")
        out=$(klayout -b -r "$root/bench/klayout_read.py" -rd file="$compressed" 2>&1) || exit 1
        k=$(value klayout_ms "$out")
        if ((run == 0)); then continue; fi
        gzWrites+=("$w") gzReads+=("$r") gzPeers+=("$k")
    done
    result[$kind.gzSize]=$(stat -c %s "$compressed")
    result[$kind.gzWrite]=$(median "${gzWrites[@]}")
    result[$kind.gzRead]=$(median "${gzReads[@]}")
    result[$kind.gzPeer]=$(median "${gzPeers[@]}")
    result[$kind.raw]+=" | .gz: write ${gzWrites[*]} read ${gzReads[*]} KLayout ${gzPeers[*]}"
    rm -f "$compressed"
done

# --- table ------------------------------------------------------------------
declare -A peerTarget=([flat]=0.5 [hier]=0.1 [poly]=0.15)
memoryTarget=2.2
copyTarget=0.35
writeTarget=1.0

echo
if ((cold)); then
    echo "Cold: medians of $runs runs, each after 10 s idle; times in ms, MB = 10^6 bytes; files in $data"
else
    echo "Hot: medians of $runs runs (after one not counted), times in ms, MB = 10^6 bytes; files in $data"
fi
printf '%-5s %8s %8s %8s %8s %8s %8s  %-16s %10s  %-16s %-16s %8s  %s\n' \
    file "size MB" "read" "copy" "write" "KLayout" "floor" "ours/KLayout" "ours/floor" "copy/read" "write/read" \
    "peak MB" "peak/size"
for kind in "${kinds[@]}"; do
    awk -v kind="$kind" -v size="${result[$kind.size]}" -v read="${result[$kind.read]}" \
        -v copy="${result[$kind.copy]}" -v write="${result[$kind.write]}" -v peer="${result[$kind.peer]}" -v floor="${result[$kind.floor]}" \
        -v peak="${result[$kind.peak]}" -v peerTarget="${peerTarget[$kind]}" \
        -v memoryTarget="$memoryTarget" -v copyTarget="$copyTarget" -v writeTarget="$writeTarget" '
        function ratio(a, b) { return b > 0 ? a / b : 0 }
        function verdict(r, target) { return r <= target ? "ok" : "MISS" }
        BEGIN {
            peerRatio = ratio(read, peer)
            copyRatio = ratio(copy, read)
            writeRatio = ratio(write, read)
            peakBytes = peak * 1024
            peakRatio = ratio(peakBytes, size)
            printf "%-5s %8.1f %8d %8d %8d %8d %8d  %5.2f <=%-4s %-4s %10.2f  %5.2f <=%-4s %-4s  %5.2f <=%-4s %-4s %8.1f  %5.2f <=%-4s %s\n",
                kind, size / 1e6, read, copy, write, peer, floor,
                peerRatio, peerTarget, verdict(peerRatio, peerTarget), ratio(read, floor),
                copyRatio, copyTarget, verdict(copyRatio, copyTarget),
                writeRatio, writeTarget, verdict(writeRatio, writeTarget),
                peakBytes / 1e6, peakRatio, memoryTarget, verdict(peakRatio, memoryTarget)
        }'
done
echo
echo "The same process again, after releasing everything; and its resident size 2 s after the last release"
printf '%-5s %8s %8s  %-16s  %-16s  %8s %8s %6s\n' \
    file "read" "copy" "ours/KLayout" "copy/read" "idle MB" "after MB" "after/idle"
for kind in "${kinds[@]}"; do
    awk -v kind="$kind" -v read="${result[$kind.reread]}" -v copy="${result[$kind.recopy]}" \
        -v peer="${result[$kind.peer]}" -v peerTarget="${peerTarget[$kind]}" -v copyTarget="$copyTarget" \
        -v idle="${result[$kind.idle]}" -v released="${result[$kind.released]}" '
        function ratio(a, b) { return b > 0 ? a / b : 0 }
        function verdict(r, target) { return r <= target ? "ok" : "MISS" }
        BEGIN {
            peerRatio = ratio(read, peer)
            copyRatio = ratio(copy, read)
            printf "%-5s %8d %8d  %5.2f <=%-4s %-4s  %5.2f <=%-4s %-4s  %8.1f %8.1f %6.2f\n",
                kind, read, copy, peerRatio, peerTarget, verdict(peerRatio, peerTarget),
                copyRatio, copyTarget, verdict(copyRatio, copyTarget),
                idle * 1024 / 1e6, released * 1024 / 1e6, ratio(released, idle)
        }'
done
echo
echo "After another program: medians of $runs reads, each right after a KLayout read of the same file"
declare -A afterTarget=([flat]=0.9 [hier]=0.15 [poly]=0.35)
printf '%-5s %8s %8s  %-16s\n' file "read" "KLayout" "ours/KLayout"
for kind in "${kinds[@]}"; do
    awk -v kind="$kind" -v read="${result[$kind.afterRead]}" -v peer="${result[$kind.afterPeer]}" \
        -v target="${afterTarget[$kind]}" '
        BEGIN {
            r = peer > 0 ? read / peer : 0
            printf "%-5s %8d %8d  %5.2f <=%-4s %s\n", kind, read, peer, r, target, r <= target ? "ok" : "MISS"
        }'
done
echo
echo "Compressed (.gds.gz, written by us at zlib's fastest level): medians of $runs runs"
printf '%-5s %8s %8s %8s %8s  %-12s %-12s %-12s\n' file "gz MB" "write" "read" "KLayout" "read/plain" "ours/KLayout" "write/plain"
for kind in "${kinds[@]}"; do
    awk -v kind="$kind" -v size="${result[$kind.gzSize]}" -v write="${result[$kind.gzWrite]}" \
        -v read="${result[$kind.gzRead]}" -v peer="${result[$kind.gzPeer]}" -v plain="${result[$kind.read]}" \
        -v plainWrite="${result[$kind.write]}" '
        function ratio(a, b) { return b > 0 ? a / b : 0 }
        BEGIN {
            printf "%-5s %8.1f %8d %8d %8d  %12.2f %12.2f %12.2f\n", kind, size / 1e6, write, read, peer,
                ratio(read, plain), ratio(read, peer), ratio(write, plainWrite)
        }'
done
echo
echo "Each run (ms):"
for kind in "${kinds[@]}"; do
    printf '  %-5s %s\n' "$kind" "${result[$kind.raw]}"
done

# --- the viewer -------------------------------------------------------------
echo
BENCH_BUILD=$build BENCH_DATA=$data "$root/bench/view.sh" "$runs"
echo
BENCH_BUILD=$build BENCH_DATA=$data "$root/bench/viewfill.sh" "$runs"

# --- the flow canvas --------------------------------------------------------
echo
echo "Flow canvas: ms to open, select all, delete, undo and redo a chain of Heal items"
[[ -x $build/flowbench ]] || cmake --build "$build" --target flowbench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/flowbench" 2500 10000 2>/dev/null

# --- the runner ---------------------------------------------------------------
echo
BENCH_BUILD=$build "$root/bench/runbench.sh" "$runs"
