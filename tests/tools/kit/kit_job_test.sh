#!/usr/bin/env bash
# Runs the kit's main job (scripts/kit_job.sh) with the programs of a build tree and checks
# what a user reads of it.
#   kit_job_test.sh BUILD figures   the job as the README runs it: it succeeds and names its
#                                   figures as a demonstration, with where the timings come from
#   kit_job_test.sh BUILD bad-keys  a scratch copy of the job whose HISTORY keys are written
#                                   with commas: halvex fails, and the job stops there
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$1
case=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
expect() {  # expect present|absent TEXT: in the job's output or not
    if grep -qF -- "$2" "$scratch/out"; then found=present; else found=absent; fi
    if [ "$found" != "$1" ]; then
        echo "FAIL: expected \"$2\" to be $1 in the job's output" >&2
        failed=1
    fi
}

case $case in
figures)
    job=$root/scripts/kit_job.sh
    ;;
bad-keys)
    mkdir -p "$scratch/tree/scripts" "$scratch/tree/examples"
    cp "$root/scripts/kit_job.sh" "$scratch/tree/scripts/"
    cp -r "$root/examples/kit" "$root/examples/sulvan" "$scratch/tree/examples/"
    tr ' ' ',' < "$root/examples/kit/history.keys" > "$scratch/tree/examples/kit/history.keys"
    job=$scratch/tree/scripts/kit_job.sh
    ;;
*)
    echo "usage: kit_job_test.sh BUILD figures|bad-keys" >&2
    exit 2
    ;;
esac

bash "$job" "$build" > "$scratch/out" 2>&1
status=$?
cat "$scratch/out"

case $case in
figures)
    [ "$status" -eq 0 ] || { echo "FAIL: the job exited with $status" >&2; failed=1; }
    expect present "halvex: 300 HISTORY rows checked, every one found"
    # The note stands right after the figures, which a reader takes in together.
    if ! grep -A1 '^QphH@Size' "$scratch/out" | grep -q '^Demonstration, not a benchmark result'; then
        echo "FAIL: no demonstration note right after the figures" >&2
        failed=1
    fi
    expect present "with bundled timings"
    expect present "are the example"
    expect present "values of examples/sulvan, shipped with the kit's first commit; no run of this kit measured"
    ;;
bad-keys)
    [ "$status" -ne 0 ] || { echo "FAIL: the job exited with 0" >&2; failed=1; }
    expect present "line 1 is not a key of five numbers"
    expect present "kit job: halvex failed"
    expect absent "HISTORY rows checked"
    expect absent "kit job: dremot"
    expect absent "Power@Size"
    ;;
esac
exit $failed
