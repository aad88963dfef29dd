#!/usr/bin/env bash
# Sets up, builds and runs the kit's main job on loopback (scripts/kit_job.sh): halvex and
# dremot against the SQL test server on the example database of examples/kit, then the
# power, throughput and composite metrics computed by sulvan with the measured delete
# refresh time and the bundled timings of examples/sulvan: a demonstration of the
# calculation, not a benchmark result.
# Each step says when it starts; a failed build prints the compiler's errors (build.sh)
# and ends the run with a non-zero status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "run.sh: setting up (scripts/setup.sh)"
"$root/scripts/setup.sh" || { echo "run.sh: setting up failed" >&2; exit 1; }
"$root/scripts/build.sh" build/plain -DZEPH_BENCH=OFF || { echo "run.sh: the build failed; the main job did not run" >&2; exit 1; }
echo "run.sh: running the main job (scripts/kit_job.sh)"
exec "$root/scripts/kit_job.sh" "$root/build/plain"
