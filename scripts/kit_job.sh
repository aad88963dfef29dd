#!/usr/bin/env bash
# The kit's main job on loopback, with the programs of one build tree:
#   1. starts the SQL test server on a database made by examples/kit/init.sql;
#   2. halvex checks the HISTORY rows of examples/kit/history.keys;
#   3. dremot deletes the orders of examples/kit/delete.keys and times it;
#   4. the bundled power intervals get that time as their delete-refresh interval;
#   5. sulvan computes the power, throughput and composite metrics;
#   6. the server is stopped and the temporary files removed, whatever happened.
# Each step says when it starts; the first that fails ends the job with a non-zero status.
# The figures are a demonstration of the calculation, not a benchmark result: see the note
# printed beside them.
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

step() {
    echo "kit job: $*"
}

# 1. The server prints "port N" once it listens; it runs until it is stopped.
step "starting the SQL test server on examples/kit/init.sql"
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
step "halvex checks the HISTORY rows of examples/kit/history.keys"
report=$work/history.report
if ! "$build/tools/halvex/halvex" -k "$kit/history.keys" -o "$report" > "$work/halvex.out" 2>&1; then
    cat "$work/halvex.out" >&2
    fail "halvex failed: the HISTORY rows above could not be checked"
fi
echo "halvex: $(($(wc -l < "$report") - 2)) HISTORY rows checked, every one found"

# 3. dremot
step "dremot deletes the orders of examples/kit/delete.keys"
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

# 5. sulvan, which prints why it failed on its standard output, like its figures.
step "sulvan computes the power, throughput and composite metrics"
sulvan=$build/tools/sulvan/sulvan
power=$("$sulvan" 1 1 "$work/power.txt") || fail "sulvan 1 failed: $power"
throughput=$("$sulvan" 2 1 2 "$bundled/throughput.txt") || fail "sulvan 2 failed: $throughput"
composite=$("$sulvan" 3 "$power" "$throughput") || fail "sulvan 3 failed: $composite"
echo "Power@Size      = $power"
echo "Throughput@Size = $throughput"
echo "QphH@Size       = $composite"
# The figures use the benchmark's formulas, but nothing in them is a benchmark run: say so
# beside them, so that they are not quoted as one.
echo "Demonstration, not a benchmark result: these figures show the calculation on the example"
echo "  database (about scale factor 0.01, passed to sulvan as scale factor 1) with bundled timings;"
echo "  its delete refresh of $keys orders is the refresh size of a larger scale factor."
echo "Measured: the delete refresh interval ($interval s on loopback) in Power@Size."
echo "Bundled: the other 23 power intervals and the 2 stream times of Throughput@Size are the example"
echo "  values of examples/sulvan, shipped with the kit's first commit; no run of this kit measured"
echo "  them and the kit records no system or scale factor for them."
