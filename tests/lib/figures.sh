# shellcheck shell=bash
# What every figure tool (bench/run.sh, tests/times.sh, tests/stress-figures.sh,
# tests/fuzz/campaign.sh) says about its run, sourced by each:
#   . "$top/tests/lib/figures.sh"
#   figures_begin          # before the run: the date, commit, machine and load at the start
#   ... the run ...
#   figures_open TOOL      # the printed block's first line, figures_heading inside it
#   figures_end            # its last: the load at the end and whether the run was quiet
# The block between the two comment lines is what a doc records, replaced whole by a new run;
# docs.figures holds each such block in docs/ to one commit, one date and a quiet machine.
# A run is quiet when the 1-minute load average at its start is at most half the cores: the
# machine then had room for the run, whose own load the end's figures include, so they are shown
# and not judged. A figure taken on a run that is not quiet says so, and is not one to record.

# quiet_verdict LOAD1 CORES: "quiet" or "not quiet", with the reason.
quiet_verdict() {
  awk -v load="$1" -v cores="$2" 'BEGIN {
    if (load + 0 <= cores / 2) printf "quiet (1-minute load %s at the start, at most half of %d cores)\n", load, cores
    else printf "not quiet (1-minute load %s at the start, above half of %d cores)\n", load, cores
  }'
}

figures_begin() {
  figures_cores=$(nproc)
  figures_load_start=$(cut -d' ' -f1-3 /proc/loadavg)
  figures_when=$(date -u '+%Y-%m-%d %H:%M UTC')
  figures_commit=$(git rev-parse --short HEAD)
  git diff --quiet HEAD -- || figures_commit="$figures_commit with uncommitted changes"
  local cpu
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
  figures_machine="$figures_cores cores (${cpu:-unknown processor})"
}

# The run's first line: "DATE, commit C, WINE, N cores (CPU), load average A B C at the start".
figures_heading() {
  echo "$figures_when, commit $figures_commit, $(/usr/lib/wine/wine64 --version 2>/dev/null || echo "no Wine")," \
    "$figures_machine, load average $figures_load_start at the start"
}

figures_open() {
  echo "<!-- figures: $1; a new run replaces this block whole -->"
}

# The run's last line: the load at the end, and the verdict on the start's.
figures_end() {
  echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; the run is $(quiet_verdict "${figures_load_start%% *}" "$figures_cores")."
  echo "<!-- /figures -->"
}
