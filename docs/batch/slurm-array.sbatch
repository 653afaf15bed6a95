#!/usr/bin/env bash
# A Slurm job array over the layouts listed in inputs.txt, one task each:
#     sbatch --array=1-$(wc -l < inputs.txt)%50 slurm-array.sbatch flow.qflow inputs.txt out
# Failed tasks show in `sacct -j JOB` with their exit status (1 an item
# failed, 3 an input missing or unreadable).
#SBATCH --job-name=quenlo
#SBATCH --cpus-per-task=2
#SBATCH --mem=2G
#SBATCH --output=logs/%x-%A_%a.log
exec bash "$(dirname "$0")/slurm-task.sh" "$@"
