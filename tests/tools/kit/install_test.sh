#!/usr/bin/env bash
# An application built against the installed client library the ways the README shows,
# each taken from README.md at test time and run as printed, with only the prefix (and the
# build tree) put in place of the README's: its `cmake --install` into a scratch prefix;
# then examples/odbc/fruit.c, as app.c, built with its find_package recipe, its pkg-config
# line, its plain link lines, and those lines again on the build tree without installing.
# Each program runs against the SQL test server and its rows are compared with
# examples/odbc/fruit.expected.
#
# Usage: install_test.sh BUILD-TREE [FLAGS]
#   FLAGS: what the tree's libraries need on every compile and link (a sanitizer's); the
#   README's `cc` and `c++` then run through wrappers that add them.
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "$1" && pwd)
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

# The README's recipes, each into a file of its own in $scratch/readme: install.sh,
# cmake-option, CMakeLists.part, pkg-config.sh and plain.sh; the prefix stays as printed.
python3 - "$root/README.md" "$scratch/readme" <<'PY' || { echo "FAIL: the README's recipes cannot be found" >&2; exit 1; }
import re, sys
from pathlib import Path
text = Path(sys.argv[1]).read_text()
out = Path(sys.argv[2])
out.mkdir()
start = text.index("### Linking a program of your own")
section = text[start:text.index("\n### ", start + 1)]

def block_after(marker):
    """The indented lines after the paragraph that holds marker, without their indent."""
    at = section.index(marker)
    lines = section[at:].split("\n")
    i = 0
    while lines[i].strip():        # the rest of the paragraph
        i += 1
    while not lines[i].strip():
        i += 1
    block = []
    while i < len(lines) and lines[i].startswith("    "):
        block.append(lines[i][4:])
        i += 1
    if not block:
        sys.exit("no command after " + marker)
    return "\n".join(block) + "\n"

(out / "install.sh").write_text(block_after("`cmake --install` puts them"))
(out / "cmake-option").write_text(re.search(r"With CMake \(`([^`]+)`\)", section).group(1))
(out / "CMakeLists.part").write_text(re.search(r"```cmake\n(.*?)```", section, re.S).group(1))
(out / "pkg-config.sh").write_text(block_after("With pkg-config"))
(out / "plain.sh").write_text(block_after("By hand:"))
PY
# The README's words with the scratch prefix, and the build tree, in place of its own.
as_printed() {
    local text
    text=$(cat "$scratch/readme/$1")
    text=${text//'$HOME/zephalon'/$prefix}
    printf '%s\n' "${text//build\/plain/$build}"
}

# The README's `cc` and `c++`, with the flags the tree's libraries need.
if [ -n "$flags" ]; then
    mkdir "$scratch/bin"
    for compiler in cc c++; do
        printf '#!/bin/sh\nexec %s %s "$@"\n' "$(command -v $compiler)" "$flags" > "$scratch/bin/$compiler"
        chmod +x "$scratch/bin/$compiler"
    done
    PATH=$scratch/bin:$PATH
fi
# The recipes find the prefix themselves.
unset PKG_CONFIG_PATH CMAKE_PREFIX_PATH

# run LABEL PROGRAM: the program prints the expected rows against a fresh test server.
run() {
    echo "== $1"
    sh "$root/examples/run_example.sh" "$build" fruit "$expected" "$2" || fail "$1: the program did not print the rows"
}

# recipe LABEL COMMANDS: the commands, run by sh in a folder holding app.c, build a.out.
recipe() {
    local dir=$scratch/$1
    mkdir -p "$dir"
    cp "$example" "$dir/app.c"
    echo "== building with the README's $1 recipe:"
    printf '%s\n' "$2"
    if (cd "$dir" && sh -ev -c "$2") > "$dir.log" 2>&1; then
        run "$1" "$dir/a.out"
    else
        cat "$dir.log"
        fail "the README's $1 recipe did not build the program"
    fi
}

# 1. The install, into a prefix of its own.
install=$(as_printed install.sh)
echo "== $install"
if ! sh -e -c "$install" > "$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: the README's install command failed" >&2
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

# 2. A CMake project in C around the README's lines, configured with its option.
mkdir -p "$scratch/cmake"
cp "$example" "$scratch/cmake/app.c"
{
    echo "cmake_minimum_required(VERSION 3.16)"
    echo "project(app C)"
    echo "add_executable(app app.c)"
    cat "$scratch/readme/CMakeLists.part"
} > "$scratch/cmake/CMakeLists.txt"
echo "== building with the README's CMake recipe ($(as_printed cmake-option)):"
cat "$scratch/readme/CMakeLists.part"
if cmake -S "$scratch/cmake" -B "$scratch/cmake/build" -G Ninja "$(as_printed cmake-option)" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$scratch/cmake.log" 2>&1 &&
   cmake --build "$scratch/cmake/build" >> "$scratch/cmake.log" 2>&1; then
    run "find_package(Zephalon)" "$scratch/cmake/build/app"
else
    cat "$scratch/cmake.log"
    fail "the README's CMake recipe did not build the program"
fi

# 3. The pkg-config line and 4. the plain link lines, against the prefix.
recipe pkg-config "$(as_printed pkg-config.sh)"
recipe plain "$(as_printed plain.sh)"

# 5. The plain lines on the build tree, as the README says they work without installing.
plain=$(cat "$scratch/readme/plain.sh")
plain=${plain//'-I$HOME/zephalon/include/zephalon'/-I$root/src/ul/include}
recipe build-tree "${plain//'-L$HOME/zephalon/lib'/-L$build}"
exit $failed
