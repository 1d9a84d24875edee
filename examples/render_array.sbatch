#!/bin/bash
# Draws the output sets FIRST to LAST of OLMA's working folder into pictures on a Slurm cluster,
# split over the tasks of a job array: each task draws its own share of the range, scaled as one
# `olma --render` over the whole range would scale it (--scale-of), so that the pictures are the
# same as those of a single run.
#
#   sbatch --array=0-7 render_array.sbatch FIRST LAST [FOLDER [more --render options]]
#
# for example `sbatch --array=0-7 --wait render_array.sbatch 201 1200 pictures --mode 9`.
# FOLDER (the current folder by default) must exist and, like OLMA's working folder (the
# program's own or $OLMA_HOME, which the job takes from the environment it was submitted
# from), be on a file system that every node shares. OLMA names the olma program to run
# (`olma` on PATH by default). The array's indices need not start at 0, and a step
# (--array=0-14:2) is fine: the range is split by the tasks' order.
#
#SBATCH --job-name=olma-render
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=olma-render-%A_%a.log

set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: sbatch --array=0-N render_array.sbatch FIRST LAST [FOLDER [options]]" >&2
  exit 2
fi
first=$1
last=$2
out=${3:-.}
shift $(($# < 3 ? $# : 3))
olma=${OLMA:-olma}

# Which share is this task's: the tasks in order of their index, each a run of sets.
step=${SLURM_ARRAY_TASK_STEP:-1}
task=$(((${SLURM_ARRAY_TASK_ID:-0} - ${SLURM_ARRAY_TASK_MIN:-0}) / step))
tasks=${SLURM_ARRAY_TASK_COUNT:-1}
count=$((last - first + 1))
begin=$((first + task * count / tasks))
end=$((first + (task + 1) * count / tasks - 1))
if [ "$begin" -gt "$end" ]; then
  echo "task $task of $tasks: no sets of $first to $last are left for it"
  exit 0
fi

echo "task $task of $tasks: sets $begin to $end of $first to $last"
# One drawing per processor the job was given, not per processor of the node.
exec "$olma" --render --begin "$begin" --end "$end" --scale-of "$first" "$last" --out "$out" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --quiet "$@"
