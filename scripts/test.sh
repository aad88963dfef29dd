#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a plain build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; the threaded tests also under
# ThreadSanitizer. Exits non-zero on any failure.
# Each step says when it starts; a failed build prints the compiler's errors (build.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "test.sh: setting up (scripts/setup.sh)"
"$root/scripts/setup.sh" || exit 1
status=0
run() {
  local dir=$1; shift
  "$root/scripts/build.sh" "$dir" "$@" || { echo "build of $dir failed"; status=1; return; }
  echo "test.sh: testing $dir"
  (cd "$root/$dir" && ctest --output-on-failure -j"$(nproc)") || status=1
}
# The plain build needs no debug information to report a failure: it builds faster without.
run build/plain -DZEPH_BENCH=OFF -DCMAKE_BUILD_TYPE=Release
run build/asan -DZEPH_SANITIZE=ON -DZEPH_BENCH=OFF
# ThreadSanitizer for the tests whose threads share a connection (SQLCancel from another
# thread while a call runs); only their targets are built.
tsan_tests=(ulnCancel_test ulxThreads_test ulsdThreads_test)
# A lock time-out refused beside the records of the call that holds the handle.
tsan_tests+=(ulnDiag_test)
# The embedded-SQL runtime's first calls and named connections from several threads.
tsan_tests+=(ulpThreads_test)
# A connection freed while another thread waits to run a call on one of its statements.
tsan_tests+=(ulnEnterExit_test)
# Threads running one cached embedded-SQL text while another evicts it from the cache.
tsan_tests+=(ulpLibDirectThreads_test)
# Statements of one connection emptied (unbind, parameter reset) and dropped from several threads.
tsan_tests+=(ulnFreeStmtThreads_test)
# Threads taking and returning pooled connections while the server drops sessions, and
# pool handles used by some threads while another frees them.
tsan_tests+=(ulnwThreads_test)
# XA exchanges through a reply-rewriting proxy whose pump threads share the driver's link.
tsan_tests+=(ulxXa_test)
# A deferred shard call refused on its own list, run on a thread of its own under a time limit.
tsan_tests+=(ulsdCallback_test)
# Prefetched replies drained by other statements of the connection, against the test server's threads.
tsan_tests+=(ulnPrefetch_test)
# The link table: a cancel from another thread and threads on connections of their own,
# over every link (TLS, the InfiniBand stand-in, IPC and IPCDA).
tsan_tests+=(ulcLinks_test)
# The shared-memory links' tests start by emptying the ledger where the run notes what it
# makes and end with the check that nothing noted there is left (no segment, semaphore
# set or message queue), which ctest runs with them: its program is built too.
if "$root/scripts/build.sh" build/tsan -DZEPH_SANITIZE_THREAD=ON -DZEPH_BENCH=OFF -- "${tsan_tests[@]}" zephsrv_leftovers; then
  echo "test.sh: testing build/tsan (the threaded tests)"
  # A program that runs in parts has an entry per part, its name and the part's.
  pattern="^($(IFS='|'; echo "${tsan_tests[*]}"))(_[A-Za-z]+)?\$"
  # As the other trees, on every core: the threaded tests tolerate a loaded machine.
  if ! (cd "$root/build/tsan" && ctest --output-on-failure -j"$(nproc)" -R "$pattern"); then
    # Some kernels randomise addresses more than the sanitizer's memory layout allows; it
    # then cannot start at all. Run again without address randomisation in that case only.
    if grep -q "unexpected memory mapping" "$root/build/tsan/Testing/Temporary/LastTest.log" 2>/dev/null &&
       command -v setarch >/dev/null; then
      (cd "$root/build/tsan" && setarch "$(uname -m)" -R ctest --output-on-failure -j"$(nproc)" -R "$pattern") || status=1
    else
      status=1
    fi
  fi
else
  echo "build of build/tsan failed"; status=1
fi
exit $status
