#!/usr/bin/env bash
# Sets up, builds and runs the kit's main job on the bundled example: the power,
# throughput and composite metrics computed by sulvan from example timing files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build/plain -DZEPH_BENCH=OFF >/dev/null
sulvan=$root/build/plain/tools/sulvan/sulvan
ex=$root/examples/sulvan
power=$("$sulvan" 1 1 "$ex/power.txt")
throughput=$("$sulvan" 2 1 2 "$ex/throughput.txt")
echo "Power@Size      = $power"
echo "Throughput@Size = $throughput"
echo "QphH@Size       = $("$sulvan" 3 "$power" "$throughput")"
