#!/usr/bin/env bash
# An application built against the installed client library, the three ways the README
# shows: `cmake --install` of the build tree into a scratch prefix, then
# examples/odbc/fruit.c built with find_package(Zephalon), with pkg-config zephalon and with
# the plain link line, each program run against the SQL test server and its rows compared
# with examples/odbc/fruit.expected.
#
# Usage: install_test.sh BUILD-TREE [FLAGS]
#   FLAGS: what the tree's libraries need on every compile and link (a sanitizer's)
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$1
flags=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
example=$root/examples/odbc/fruit.c
expected=$root/examples/odbc/fruit.expected
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# run LABEL PROGRAM: the program prints the expected rows against a fresh test server.
run() {
    echo "== $1"
    sh "$root/examples/run_example.sh" "$build" fruit "$expected" "$2" || fail "$1: the program did not print the rows"
}

# 1. The install, into a prefix of its own.
if ! cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: cmake --install failed" >&2
    exit 1
fi
cat "$scratch/install.log"
libdir=$(dirname "$(find "$prefix" -name libzul.a)")
for f in include/zephalon/zephcli.h include/zephalon/ulpLibInterface.h; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
for f in libzul.a libzcm.a libzmt.a libzcore.a cmake/Zephalon/ZephalonConfig.cmake pkgconfig/zephalon.pc; do
    [ -f "$libdir/$f" ] || fail "${libdir#"$prefix"/}/$f was not installed"
done
# Nothing of the kit's internal headers goes with it.
[ "$(find "$prefix/include" -type f | wc -l)" -eq 2 ] || fail "headers besides the two public ones were installed"

# 2. A CMake project in C: find_package and the one imported target.
mkdir -p "$scratch/app"
cp "$example" "$scratch/app/"
cat > "$scratch/app/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(fruit_app C)
find_package(Zephalon 1.0 REQUIRED)
add_executable(fruit fruit.c)
target_link_libraries(fruit PRIVATE Zephalon::zul)
CMAKE
echo "== building with find_package(Zephalon)"
if cmake -S "$scratch/app" -B "$scratch/app/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$scratch/app.log" 2>&1 &&
   cmake --build "$scratch/app/build" >> "$scratch/app.log" 2>&1; then
    run "find_package(Zephalon)" "$scratch/app/build/fruit"
else
    cat "$scratch/app.log"
    fail "the CMake project did not build"
fi

# 3. pkg-config, with the C compiler as the linker.
export PKG_CONFIG_PATH=$libdir/pkgconfig
echo "== building with pkg-config: $(pkg-config --cflags --libs zephalon)"
# shellcheck disable=SC2046,SC2086
if cc $flags $(pkg-config --cflags zephalon) "$example" -o "$scratch/fruit-pc" $(pkg-config --libs zephalon); then
    run "pkg-config zephalon" "$scratch/fruit-pc"
else
    fail "pkg-config's flags did not build the program"
fi

# 4. The plain link line: the four libraries in order, the system libraries, a C++ linker.
# shellcheck disable=SC2086
if cc $flags -I"$prefix/include/zephalon" -c "$example" -o "$scratch/fruit.o" &&
   c++ $flags "$scratch/fruit.o" -L"$libdir" -lzul -lzcm -lzmt -lzcore -lpthread -ldl -lm -o "$scratch/fruit-plain"; then
    run "the plain link line" "$scratch/fruit-plain"
else
    fail "the plain link line did not build the program"
fi
exit $failed
