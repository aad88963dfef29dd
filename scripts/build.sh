#!/usr/bin/env bash
# build.sh DIR [cmake options...] [-- targets...]: configures and builds one build tree
# (every target, or only the targets after "--").
# Its output goes to DIR/build.log, so a build says one line when it starts and one when
# it ends. A failed build must not end in silence: the messages of the failing step (the
# compiler's errors, or CMake's when configuring fails) are printed to standard error,
# without the build's progress lines, and the exit status is non-zero.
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
if ! cmake --build "$root/$dir" -j"$(nproc)" ${targets[@]:+--target "${targets[@]}"} >> "$log" 2>&1; then
  echo "build.sh: building $dir failed:" >&2
  tail -n +"$((configured + 1))" "$log" | grep -v -E '^\[[0-9]+/[0-9]+\] ' >&2
  exit 1
fi
echo "build.sh: built $dir"
