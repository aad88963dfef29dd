#!/bin/sh
# Starts the SQL test server on a free loopback port (it prints the port it got), runs
# the example against it and compares the example's output with the expected text.
# Usage: run_example.sh <zephsrv_server> <example program> <expected output>
set -u
work=$(mktemp -d)
"$1" --sql --lifetime 30000 > "$work/server" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
port=
tries=0
while [ -z "$port" ] && [ $tries -lt 100 ]; do
    port=$(sed -n 's/^port //p' "$work/server")
    [ -n "$port" ] || { sleep 0.1; tries=$((tries + 1)); }
done
if [ -z "$port" ]; then
    echo "the test server did not start:"
    cat "$work/server"
    exit 1
fi
"$2" "$port" > "$work/actual"
status=$?
diff -u "$3" "$work/actual" || exit 1
exit $status
