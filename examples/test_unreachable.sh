#!/bin/sh
# CTest's example_NAME_unreachable: the example pointed at a loopback port where nothing
# listens must end with status 1 and say why on standard error: the failing call and the
# client's 08001, as the README shows for fruit.
# Usage: test_unreachable.sh PROGRAM NAME
set -u
program=$1
name=$2
# Port 1 is privileged and served by nothing here: the connect is refused at once.
case $name in
fruit) argument="SERVER=127.0.0.1;PORT_NO=1;UID=sys;PWD=manager" ;;
stock) argument="DSN=127.0.0.1;PORT_NO=1" ;;
orchard) argument=1 ;;
*) echo "test_unreachable.sh: no example named $name" >&2; exit 2 ;;
esac
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
"$program" "$argument" > /dev/null 2> "$errors"
status=$?
cat "$errors"
[ "$status" -eq 1 ] || { echo "test_unreachable.sh: exit status $status, not 1" >&2; exit 1; }
grep -q "08001" "$errors" || { echo "test_unreachable.sh: no 08001 on standard error" >&2; exit 1; }
grep -q "failed" "$errors" || { echo "test_unreachable.sh: the failing call is not named" >&2; exit 1; }
