#!/usr/bin/env bash
# Sets up, builds and runs one of the README's first programs against a SQL test server
# of its own, started with the table the programs read (examples/fruit.sql):
#   scripts/example.sh fruit    the ODBC program examples/odbc/fruit.c
#   scripts/example.sh stock    the embedded-SQL program examples/esql/stock.c
#   scripts/example.sh orchard  the ODBC 2 program examples/odbc/orchard.c
#   scripts/example.sh pieces   the ODBC program examples/odbc/pieces.c (values at execution)
# It prints what the program prints and exits with the program's status; a failed build
# prints the compiler's errors (build.sh) and exits non-zero.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-}
case $name in
fruit | stock | orchard | pieces) ;;
*) echo "usage: scripts/example.sh fruit|stock|orchard|pieces" >&2; exit 2 ;;
esac
# CTest runs this command on the tree it tests, named by ZEPH_BUILD_TREE: nothing is set
# up or built then, and only the program's output is printed.
if [ -n "${ZEPH_BUILD_TREE:-}" ]; then
  exec sh "$root/examples/run_example.sh" "$ZEPH_BUILD_TREE" "$name"
fi
echo "example.sh: setting up (scripts/setup.sh)"
"$root/scripts/setup.sh" || { echo "example.sh: setting up failed" >&2; exit 1; }
# The tree and options of scripts/run.sh and scripts/test.sh, so that none of them
# rebuilds what another built.
"$root/scripts/build.sh" build/plain -DZEPH_BENCH=OFF -DCMAKE_BUILD_TYPE=Release -- "$name" zephsrv_server ||
  { echo "example.sh: the build failed; $name did not run" >&2; exit 1; }
echo "example.sh: running $name against the SQL test server (examples/run_example.sh)"
exec sh "$root/examples/run_example.sh" "$root/build/plain" "$name"
