#!/usr/bin/env bash
# scripts/run.sh and scripts/test.sh on a scratch tree whose source does not compile: each
# must say which step it is at, print the compiler's error and exit non-zero. Each tree
# holds the scripts, one source of the kit with a line that cannot compile and a project
# file that builds only that source, so the test builds one file, not the kit; setup.sh
# is replaced by one that installs nothing.
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The other targets run.sh asks for, read from run.sh itself, stand in as empty targets so
# that its build reaches the compiler's error.
others=$(sed -n 's/^targets=(\(.*\))$/\1/p' "$root/scripts/run.sh" | tr ' ' '\n' | grep -vx sulvan | tr '\n' ' ')
[ -n "$others" ] || { echo "FAIL: no targets=(...) line in scripts/run.sh" >&2; exit 1; }

# One tree for each script, so that the two run side by side.
make_tree() {
    local tree=$1
    mkdir -p "$tree/scripts" "$tree/tools/sulvan"
    cp "$root/scripts/run.sh" "$root/scripts/test.sh" "$root/scripts/build.sh" "$tree/scripts/"
    printf '#!/usr/bin/env bash\nexit 0\n' > "$tree/scripts/setup.sh"
    chmod +x "$tree/scripts/"*.sh
    cp "$root/tools/sulvan/sulvan.cpp" "$tree/tools/sulvan/"
    echo 'int brokenOnPurpose = neverDeclaredAnywhere;' >> "$tree/tools/sulvan/sulvan.cpp"
    cat > "$tree/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(scratch CXX)
add_executable(sulvan tools/sulvan/sulvan.cpp)
foreach(t $others)
  add_custom_target(\${t})
endforeach()
CMAKE
}
for script in run.sh test.sh; do
    make_tree "$scratch/$script.tree"
    ( "$scratch/$script.tree/scripts/$script" > "$scratch/$script.out" 2>&1; echo $? > "$scratch/$script.status" ) &
done
wait

failed=0
# check SCRIPT PRESENT... -- ABSENT...: the script failed; its output holds every PRESENT
# text and no ABSENT one.
check() {
    local script=$1; shift
    local out=$scratch/$script.out
    local status
    status=$(cat "$scratch/$script.status")
    echo "== $script (exit $status)"
    cat "$out"
    [ "$status" -ne 0 ] || { echo "FAIL: $script exited with 0" >&2; failed=1; }
    local want=present
    for text in "$@"; do
        if [ "$text" = -- ]; then want=absent; continue; fi
        if grep -qE -- "$text" "$out"; then found=present; else found=absent; fi
        [ "$found" = "$want" ] || { echo "FAIL: $script: expected /$text/ $want" >&2; failed=1; }
    done
}

error_line="sulvan.cpp:[0-9]+:[0-9]+: error: .*neverDeclaredAnywhere"
check run.sh "^run.sh: setting up" "^build.sh: building build/plain" "^build.sh: build/plain: [0-9]+ steps to run" \
    "$error_line" "^run.sh: the build failed" \
    -- "running the main job" '^\[[0-9]+/[0-9]+\] '
check test.sh "^test.sh: setting up" "build of build/plain failed" "build of build/asan failed" \
    "build of build/tsan failed" "$error_line" -- "^test.sh: testing"
# Both builds of test.sh print the error, not only the first.
count=$(grep -cE -- "$error_line" "$scratch/test.sh.out")
[ "$count" -ge 2 ] || { echo "FAIL: test.sh printed the compiler's error $count times, not once per build" >&2; failed=1; }
exit $failed
