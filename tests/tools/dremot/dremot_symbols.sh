#!/bin/sh
# The delivered object refers to nothing but the embedded-SQL runtime's four entry points
# and the C library (and, in sanitizer builds, the sanitizers' runtime), and defines the
# six names a program linking it may use.
# Usage: dremot_symbols.sh <dremot.o> <C compiler>
set -u
object=$1
libc=$("$2" -print-file-name=libc.so.6)
status=0
[ -f "$libc" ] || { echo "no C library at $libc"; exit 1; }
defined_by_libc=$(nm -D --defined-only "$libc" | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u)
for symbol in $(nm -u "$object" | awk '{ print $2 }'); do
    case $symbol in
    ulpDoEmsql | ulpGetSqlca | ulpGetSqlcode | ulpGetSqlstate) continue ;;
    __asan_* | __ubsan_* | __tsan_* | __sanitizer_*) continue ;;
    esac
    if ! printf '%s\n' "$defined_by_libc" | grep -qx "$symbol"; then
        echo "dremot.o refers to $symbol, which is neither the runtime's nor the C library's"
        status=1
    fi
done
for symbol in main db_connect exec_dml db_disconnect elapsed_time fp; do
    if ! nm -g --defined-only "$object" | awk '{ print $3 }' | grep -qx "$symbol"; then
        echo "dremot.o does not define $symbol"
        status=1
    fi
done
exit $status
