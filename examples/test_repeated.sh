#!/bin/sh
# CTest's example_runner_repeated: the example runner started many times, several at once
# so that each server's start races the runner's first read of what it prints, and every
# run prints the program's rows and nothing at all on standard error.
# Usage: test_repeated.sh BUILD-TREE NAME EXPECTED [ROUNDS [AT-ONCE]]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$1
name=$2
expected=$3
rounds=${4:-5}
at_once=${5:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
round=0
while [ $round -lt "$rounds" ]; do
    round=$((round + 1))
    run=0
    while [ $run -lt "$at_once" ]; do
        run=$((run + 1))
        (
            sh "$here/run_example.sh" "$build" "$name" "$expected" > "$work/out.$round.$run" 2> "$work/err.$round.$run"
            echo $? > "$work/status.$round.$run"
        ) &
    done
    wait
    run=0
    while [ $run -lt "$at_once" ]; do
        run=$((run + 1))
        status=$(cat "$work/status.$round.$run")
        if [ "$status" != 0 ] || [ -s "$work/err.$round.$run" ]; then
            echo "FAIL: run $round.$run of $name: status $status, standard error:" >&2
            cat "$work/err.$round.$run" "$work/out.$round.$run" >&2
            failed=1
        fi
    done
done
exit $failed
