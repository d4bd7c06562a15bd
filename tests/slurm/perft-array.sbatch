#!/bin/sh
# One task of a Slurm job array over perft-split's job lines: task I counts
# LINES lines of JOBS from line (I-1)*LINES+1 (fewer in the last task) and
# writes their results to results/ARRAYJOB_I.txt, which appears only once all
# of them are counted. The task's own messages go to logs/, never into the
# results. Both folders must exist before sbatch is called.
#
#   sbatch --array=1-TASKS perft-array.sbatch JOBS [LINES]
#
# TASKS is the number of lines of JOBS divided by LINES, rounded up. --threads
# all counts on the CPUs that Slurm gave the task: one here, or a whole node
# with sbatch --exclusive.
#SBATCH --job-name=perft
#SBATCH --cpus-per-task=1
#SBATCH --output=logs/%A_%a.log
set -eu
jobs=$1 lines=${2:-1}
first=$(( (SLURM_ARRAY_TASK_ID - 1) * lines + 1 ))
exec perft --job-file "$jobs" "$first" "$lines" --threads all \
  --output "results/${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}.txt"
