#!/usr/bin/env bash
# The kit's main job on loopback, with the programs of one build tree:
#   1. starts the SQL test server on a database made by examples/kit/init.sql;
#   2. halvex checks the HISTORY rows of examples/kit/history.keys;
#   3. dremot deletes the orders of examples/kit/delete.keys and times it;
#   4. the bundled power intervals get that time as their delete-refresh interval;
#   5. sulvan computes the power, throughput and composite metrics;
#   6. the server is stopped and the temporary files removed, whatever happened.
# Usage: scripts/kit_job.sh [build tree]   (default: build/plain)
# CTest runs it as kit_main_job; scripts/run.sh runs it after the build.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/plain}" && pwd) || exit 1
kit=$root/examples/kit
bundled=$root/examples/sulvan
# The line of the bundled power file that holds the delete refresh function's interval
# (examples/sulvan/README.md gives the order of the lines).
delete_refresh_line=24

work=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "kit job: $*" >&2
    exit 1
}

# 1. The server prints "port N" once it listens; it runs until it is stopped.
: > "$work/server.out"
"$build/tests/support/zephsrv/zephsrv_server" --sql --init "$kit/init.sql" > "$work/server.out" 2>&1 &
server=$!
port=
for _ in $(seq 1 600); do
    port=$(sed -n 's/^port //p' "$work/server.out")
    if [ -n "$port" ] || ! kill -0 "$server" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [ -z "$port" ]; then
    cat "$work/server.out" >&2
    fail "the SQL test server did not start"
fi
echo "SQL test server: 127.0.0.1 port $port (pid $server)"

# The programs' environment: this server (which accepts any login), a ZEPHALON_HOME of
# their own and no other setting of the client library.
for name in $(compgen -e); do
    case $name in ZEPHALON_*) unset "$name" ;; esac
done
mkdir "$work/home"
export ZEPHALON_HOME=$work/home HOST=127.0.0.1 PORT=$port DBUSER=sys DBPASS=manager

# 2. halvex
report=$work/history.report
if ! "$build/tools/halvex/halvex" -k "$kit/history.keys" -o "$report" > "$work/halvex.out" 2>&1; then
    cat "$work/halvex.out" >&2
    fail "halvex failed: the HISTORY rows above could not be checked"
fi
echo "halvex: $(($(wc -l < "$report") - 2)) HISTORY rows checked, every one found"

# 3. dremot
if ! "$build/tools/dremot/dremot" "$kit/delete.keys" > "$work/dremot.out" 2>&1; then
    cat "$work/dremot.out" >&2
    fail "dremot failed"
fi
keys=$(sed -n 's/^ORDERS \/ LINEITEM total delete key count : \[\([0-9]*\)\]$/\1/p' "$work/dremot.out")
elapsed=$(sed -n 's/^elapsed time : \([0-9.]*\) (sec)$/\1/p' "$work/dremot.out")
[ -n "$keys" ] && [ -n "$elapsed" ] || { cat "$work/dremot.out" >&2; fail "dremot printed no count or time"; }
echo "dremot: $keys order keys deleted from ORDERS and LINEITEM in $elapsed s"

# 4. sulvan takes the logarithm of every interval, so a time printed as 0.00 becomes 0.01.
interval=$elapsed
if awk -v t="$elapsed" 'BEGIN { exit !(t < 0.01) }'; then
    interval=0.01
    echo "note: the delete refresh took less than 0.01 s; its interval counts as 0.01 s"
fi
awk -v line="$delete_refresh_line" -v t="$interval" 'NR == line { print t; next } { print }' \
    "$bundled/power.txt" > "$work/power.txt"

# 5. sulvan
sulvan=$build/tools/sulvan/sulvan
power=$("$sulvan" 1 1 "$work/power.txt") || fail "sulvan 1 failed"
throughput=$("$sulvan" 2 1 2 "$bundled/throughput.txt") || fail "sulvan 2 failed"
composite=$("$sulvan" 3 "$power" "$throughput") || fail "sulvan 3 failed"
echo "Power@Size      = $power"
echo "Throughput@Size = $throughput"
echo "QphH@Size       = $composite"
echo "Measured: the delete refresh interval ($interval s) in Power@Size."
echo "Bundled (examples/sulvan): the other 23 power intervals and the stream times of Throughput@Size."
