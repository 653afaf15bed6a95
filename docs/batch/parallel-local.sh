#!/usr/bin/env bash
# Every layout of in/ through FLOW on this machine, four at a time; the job
# log has one row per file with its exit status, and a failure does not stop
# the others.
#     parallel-local.sh FLOW
set -euo pipefail
mkdir -p out
parallel -j4 --joblog jobs.log \
    quenlo-run "$1" --quiet --set IMPORT.layoutFile={} --set EXPORT.outputFile=out/{/} --summary out/{/}.json \
    ::: in/*.gds
