#!/bin/sh
# The driver core reaches the modules above it (XA, shard client, pool, embedded-SQL
# runtime, the exported API) only through ul/uln/ulnNeighbours.h, and the helpers below
# it include no driver header: an upward include brings back the include cycles between
# the driver and its neighbours. Lists each such include and fails when there is one.
# Usage: ulnLayers_check.sh <source root>   (the folder holding src/ul)
set -eu
root=$1
status=0

# forbid <folder under src/ul> <modules its files may not include, as an ERE group>
# An include names a module by its folder (ul/ulx/...) or by a header's own prefix
# (ulxXa.h, ulsd.h), in quotes or angle brackets.
forbid() {
    line='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?'"$2"'(/|[A-Z_.][^/">]*[">])'
    found=$(find "$root/src/ul/$1" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) \
                -exec grep -nHE "$line" {} + || true)
    if [ -n "$found" ]; then
        printf 'an include above src/ul/%s:\n%s\n' "$1" "$found"
        status=1
    fi
}

forbid uln '(ulx|ulsd|ulnw|ulp|ulc)'
forbid ulu '(uln|ulnw|ulx|ulsd|ulp|ulc)'
exit $status
