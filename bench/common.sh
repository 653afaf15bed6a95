# Shared by the benchmark scripts; sourced after they set `root`, `build`, `data`,
# `kinds` and `say`.

# Builds the tools named when one of them or the layout library is missing.
build_tools() {
    local missing=0 tool
    for tool in "$@"; do [[ -x $build/$tool ]] || missing=1; done
    if ((missing)) || [[ ! -e $build/libQuenlo_DLL_Layout.so ]]; then
        say "building $build"
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >&2
        cmake --build "$build" -j2 --target "$@" >&2
    fi
}

# Makes each benchmark file that is missing from $data.
generate_inputs() {
    mkdir -p "$data"
    local kind file
    for kind in "${kinds[@]}"; do
        file=$data/$kind.gds
        if [[ ! -s $file ]]; then
            say "generating $file"
            # Written under another name first: an interrupted run leaves no
            # partial file that a later run would take for finished.
            "$build/gdsgen" "$kind" "$file.part"
            mv "$file.part" "$file"
        fi
    done
}

# value KEY TEXT: the number after KEY= in TEXT, or fail.
value() {
    local v
    v=$(grep -o "$1=[0-9]*" <<<"$2" | head -n1 | cut -d= -f2)
    if [[ -z $v ]]; then
        say "no $1 in output:"
        echo "$2" >&2
        return 1
    fi
    echo "$v"
}

median() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 }
        END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
