#!/bin/sh
# The include check against one-file trees: each row is the folder of the file, its
# include line and whether the check must refuse it.
# Usage: ulnLayers_check_test.sh <the check script>
set -eu
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

row() {
    rm -rf "$work/src"
    mkdir -p "$work/src/ul/uln" "$work/src/ul/ulu" "$work/src/ul/$1"
    printf '// a file\n%s\nint x;\n' "$2" > "$work/src/ul/$1/file.cpp"
    if sh "$check" "$work" > "$work/out" 2>&1; then verdict=pass; else verdict=refuse; fi
    if [ "$verdict" != "$3" ]; then
        echo "src/ul/$1 with [$2]: expected $3, got $verdict"
        cat "$work/out"
        failures=$((failures + 1))
    fi
}

row uln '#include "ul/ulx/ulx.h"'                      refuse
row uln '#include "ul/ulsd/ulsd.h"'                    refuse
row uln '#include <ul/ulnw/ulnw.h>'                    refuse
row uln '#include "ul/ulp/lib/ulpLibInterface.h"'      refuse
row uln '#include "ul/ulc/ulcWide.h"'                  refuse
row uln '#include "ulxXa.h"'                           refuse
row uln '  #  include "ul/ulsd/ulsd.h"'                refuse
row uln '#include "ul/uln/ulnNeighbours.h"'            pass
row uln '#include "ul/uln/ulnCatalog.h"'               pass
row uln '#include "ul/ulu/ulu.h"'                      pass
row uln '// #include "ul/ulx/ulx.h" once, no more'      pass
row ulu '#include "ul/uln/ulnDbc.h"'                   refuse
row ulu '#include "ulnTypes.h"'                        refuse
row ulu '#include "ul/ulu/ulu.h"'                      pass
row ulx '#include "ul/uln/ulnDbc.h"'                   pass
row ulsd '#include "ul/uln/ulnStmt.h"'                 pass

exit $((failures != 0))
