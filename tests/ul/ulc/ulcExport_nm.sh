#!/bin/sh
# Every name the export check lists is a global text symbol of the library, unmangled.
# Usage: ulcExport_nm.sh <export check program> <library>
set -eu
symbols=$(nm -g --defined-only "$2" | awk '$2 == "T" { print $3 }' | sort -u)
status=0
for name in $("$1" --names); do
    if ! printf '%s\n' "$symbols" | grep -qx "$name"; then
        echo "not exported unmangled: $name"
        status=1
    fi
done
exit $status
