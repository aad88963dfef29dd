#!/usr/bin/env bash
# build.sh DIR [cmake options...] [-- targets...]: configures and builds one build tree
# (every target, or only the targets after "--").
# Its output goes to DIR/build.log. On the terminal a build says when it starts, how many
# steps it has, a line at each tenth of them done (so a long build shows that it is alive
# and how far it is) and when it ends. A failed build must not end in silence: the
# messages of the failing step (the compiler's errors, or CMake's when configuring fails)
# are printed to standard error, without the build's progress lines, and the exit status
# is non-zero.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
mkdir -p "$root/$dir" || exit 1
log=$root/$dir/build.log
echo "build.sh: building $dir${targets[*]:+ (${#targets[@]} targets)}; output in $dir/build.log"

if ! cmake -S "$root" -B "$root/$dir" -G Ninja "${options[@]}" > "$log" 2>&1; then
  echo "build.sh: configuring $dir failed:" >&2
  cat "$log" >&2
  exit 1
fi
configured=$(wc -l < "$log")

# Reads the build's output and prints the number of steps, then a line each time another
# tenth of them is done. Ninja numbers its steps "[done/total] "; the total changes when
# ninja first re-runs CMake and starts again. Its check of the source globs, which runs
# before every build, is no step of the build.
progress() {
  local line finished total tenth steps=0 shown=0
  # A shell loop, not awk: awk may read a pipe a block at a time and so print late.
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
    [[ $line == *"Re-checking globbed directories"* ]] && continue
    finished=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    if [ "$total" -ne "$steps" ]; then
      steps=$total
      shown=0
      echo "build.sh: $dir: $total steps to run"
    fi
    tenth=$((finished * 10 / total))
    if [ "$tenth" -gt "$shown" ]; then
      shown=$tenth
      echo "build.sh: $dir: $((tenth * 10))% ($finished of $total steps)"
    fi
  done
}

started=$SECONDS
if ! cmake --build "$root/$dir" -j"$(nproc)" ${targets[@]:+--target "${targets[@]}"} 2>&1 | tee -a "$log" | progress; then
  echo "build.sh: building $dir failed:" >&2
  tail -n +"$((configured + 1))" "$log" | grep -v -E '^\[[0-9]+/[0-9]+\] ' >&2
  exit 1
fi
echo "build.sh: built $dir in $((SECONDS - started)) s"
