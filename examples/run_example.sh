#!/bin/sh
# Runs one example program of a build tree against its own SQL test server:
#   fruit    examples/odbc/fruit.c, given an ODBC connection string
#   stock    examples/esql/stock.c, given the text of an embedded-SQL CONNECT
#   orchard  examples/odbc/orchard.c, given the server's port
#   pieces   examples/odbc/pieces.c, given an ODBC connection string
# The server listens on a free loopback port with a new database made by
# examples/fruit.sql, and is stopped when the program ends. The program's output goes to
# standard output and its exit status is this script's.
# With EXPECTED the output is compared with that file instead, and a difference fails;
# PROGRAM runs in place of the build tree's program (the same example built elsewhere).
#
# Usage: run_example.sh BUILD-TREE NAME [EXPECTED [PROGRAM]]
# scripts/example.sh runs it after building (CTest through example.sh as example_NAME,
# and kit_install with PROGRAM).
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$1
name=$2
expected=${3:-}
case $name in
fruit | orchard | pieces) program=$build/examples/odbc/$name ;;
stock) program=$build/examples/esql/$name ;;
*) echo "run_example.sh: no example named $name (fruit, stock, orchard or pieces)" >&2; exit 2 ;;
esac
program=${4:-$program}

work=$(mktemp -d)
# The file exists before the server starts: the loop below may read it before the
# background child has opened it.
: > "$work/server"
"$build/tests/support/zephsrv/zephsrv_server" --sql --init "$here/fruit.sql" --lifetime 60000 > "$work/server" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
port=
tries=0
while [ -z "$port" ] && [ $tries -lt 300 ] && kill -0 "$server" 2>/dev/null; do
    port=$(sed -n 's/^port //p' "$work/server")
    [ -n "$port" ] || { sleep 0.1; tries=$((tries + 1)); }
done
if [ -z "$port" ]; then
    echo "run_example.sh: the test server did not start:" >&2
    cat "$work/server" >&2
    exit 1
fi

. "$here/example_argument.sh"
argument=$(example_argument "$name" "$port") || exit 2
if [ -z "$expected" ]; then
    "$program" "$argument"
    exit $?
fi
"$program" "$argument" > "$work/actual"
status=$?
diff -u "$expected" "$work/actual" || exit 1
exit $status
