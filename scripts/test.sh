#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a plain build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || exit 1
status=0
run() {
  local dir=$1; shift
  "$root/scripts/build.sh" "$dir" "$@" || { echo "build of $dir failed"; status=1; return; }
  (cd "$root/$dir" && ctest --output-on-failure -j"$(nproc)") || status=1
}
# The plain build needs no debug information to report a failure: it builds faster without.
run build/plain -DZEPH_BENCH=OFF -DCMAKE_BUILD_TYPE=Release
run build/asan -DZEPH_SANITIZE=ON -DZEPH_BENCH=OFF
exit $status
