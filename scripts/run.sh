#!/usr/bin/env bash
# Sets up, builds and runs the kit's main job on loopback (scripts/kit_job.sh): halvex and
# dremot against the SQL test server on the example database of examples/kit, then the
# power, throughput and composite metrics computed by sulvan with the measured delete
# refresh time and the bundled timings of examples/sulvan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build/plain -DZEPH_BENCH=OFF >/dev/null
exec "$root/scripts/kit_job.sh" "$root/build/plain"
