#!/bin/sh
# CTest's example_NAME_unreachable: the example pointed at a loopback port where nothing
# listens must end with status 1 and say why on standard error: the failing call and the
# client's 08001, as the README shows for fruit.
# Usage: test_unreachable.sh PROGRAM NAME
set -u
program=$1
name=$2
. "$(dirname "$0")/example_argument.sh"
# Port 1 is privileged and served by nothing here: the connect is refused at once.
argument=$(example_argument "$name" 1) || exit 2
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
"$program" "$argument" > /dev/null 2> "$errors"
status=$?
cat "$errors"
[ "$status" -eq 1 ] || { echo "test_unreachable.sh: exit status $status, not 1" >&2; exit 1; }
grep -q "08001" "$errors" || { echo "test_unreachable.sh: no 08001 on standard error" >&2; exit 1; }
grep -q "failed" "$errors" || { echo "test_unreachable.sh: the failing call is not named" >&2; exit 1; }
