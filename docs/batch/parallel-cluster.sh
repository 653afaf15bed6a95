#!/usr/bin/env bash
# Every layout of in/ through FLOW on the machines of nodes.txt (one ssh
# login per line, "4/user@host" for four jobs there), each machine having
# quenlo-run on its PATH: the input and the flow go to the machine, the
# output and its summary come back, and the copies there are removed.
#     parallel-cluster.sh FLOW
set -euo pipefail
flow=$1
mkdir -p out
parallel --sshloginfile nodes.txt --joblog jobs.log --retries 2 \
    --transferfile {} --transferfile "$flow" --return out/{/} --return out/{/}.json --cleanup \
    "mkdir -p out && quenlo-run $flow --quiet --set IMPORT.layoutFile={} --set EXPORT.outputFile=out/{/} --summary out/{/}.json" \
    ::: in/*.gds
