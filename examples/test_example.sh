#!/bin/sh
# CTest's example_NAME: the README's command `scripts/example.sh NAME` on the build tree
# under test (ZEPH_BUILD_TREE, so nothing is set up or built), its output compared with
# the program's expected rows and its exit status kept.
# Usage: test_example.sh BUILD-TREE NAME EXPECTED
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
ZEPH_BUILD_TREE=$1 "$root/scripts/example.sh" "$2" > "$actual"
status=$?
diff -u "$3" "$actual" || exit 1
exit $status
