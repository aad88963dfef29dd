#!/usr/bin/env bash
# Sets up, builds and runs the kit's main job on loopback (scripts/kit_job.sh): halvex and
# dremot against the SQL test server on the example database of examples/kit, then the
# power, throughput and composite metrics computed by sulvan with the measured delete
# refresh time and the bundled timings of examples/sulvan: a demonstration of the
# calculation, not a benchmark result.
# Each step says when it starts, the build how far it is; a failed build prints the
# compiler's errors (build.sh) and ends the run with a non-zero status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "run.sh: setting up (scripts/setup.sh)"
"$root/scripts/setup.sh" || { echo "run.sh: setting up failed" >&2; exit 1; }
# Only what the main job runs: the client libraries, the three tools (and dremot's object
# module, which the README points to) and the test server.
# The tree is the one scripts/test.sh builds first, with the same options, so neither
# command rebuilds it for the other.
targets=(zcore zmt zcm zul halvex dremot dremot_module sulvan zephsrv_server)
"$root/scripts/build.sh" build/plain -DZEPH_BENCH=OFF -DCMAKE_BUILD_TYPE=Release -- "${targets[@]}" ||
  { echo "run.sh: the build failed; the main job did not run" >&2; exit 1; }
echo "run.sh: running the main job (scripts/kit_job.sh)"
exec "$root/scripts/kit_job.sh" "$root/build/plain"
