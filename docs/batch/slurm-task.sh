#!/usr/bin/env bash
# One task of a Slurm job array: runs FLOW on the input named by line
# $SLURM_ARRAY_TASK_ID (counted from 1) of LIST, writing OUT/<name> and its
# summary OUT/<name>.json (the summary's peak memory sizes later requests).
# The flow's Import and Export items are called IMPORT and EXPORT.
#     slurm-task.sh FLOW LIST OUT        (submitted by slurm-array.sbatch)
set -euo pipefail
flow=$1 list=$2 out=$3
run=${QUENLO_RUN:-quenlo-run}
input=$(sed -n "${SLURM_ARRAY_TASK_ID:?not a Slurm array task}p" "$list")
[ -n "$input" ] || { echo "no line $SLURM_ARRAY_TASK_ID in $list" >&2; exit 2; }
name=$(basename "$input")
mkdir -p "$out"
exec "$run" "$flow" --quiet \
    --set IMPORT.layoutFile="$input" --set EXPORT.outputFile="$out/$name" --summary "$out/$name.json"
