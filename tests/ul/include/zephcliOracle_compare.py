#!/usr/bin/env python3
"""Compares the two lists of zephcliOracle_print.c: the system's ODBC headers (the
oracle) against our public header. Every line must be the same, name for name, except
the differences listed below, each with its reason; a listed difference that no longer
occurs fails too, so the list stays true.

Usage: zephcliOracle_compare.py ORACLE_PROGRAM OURS_PROGRAM
"""
import subprocess
import sys

# SQLLEN and SQLULEN are 32 bits in this library; so are the names built on them.
WIDTH = "32-bit SQLLEN and SQLULEN"
# The oracle's headers describe ODBC 3.52 with a part of 3.8; ours are 3.8 throughout.
NEWER = "ODBC 3.8, which the oracle's headers lack"
# Names of the oracle's own driver manager, not of the interface.
MANAGER = "the system driver manager's own name"

ALLOWED = {
    "type SQLLEN": WIDTH,
    "type SQLULEN": WIDTH,
    "type SQLSETPOSIROW": WIDTH,
    "type BOOKMARK": WIDTH,
    "SQL_C_BOOKMARK": WIDTH + ": a bookmark is an SQLULEN, so SQL_C_ULONG, not SQL_C_UBIGINT",
    "SQL_SPEC_MINOR": NEWER,
    "SQL_SPEC_STRING": NEWER,
    "SQL_API_SQLCANCELHANDLE": NEWER + ": 3.8 numbers it 1550",
    "SQL_API_SQLCOMPLETEASYNC": NEWER,
    "SQL_APD_TYPE": NEWER,
    "SQL_ATTR_ASYNC_DBC_EVENT": NEWER,
    "SQL_CP_DRIVER_AWARE": NEWER,
    "SQL_ATTR_DRIVER_THREADING": MANAGER,
    "SQL_ATTR_UNIXODBC_ENVATTR": MANAGER,
    "SQL_ATTR_UNIXODBC_SYSPATH": MANAGER,
    "SQL_ATTR_UNIXODBC_VERSION": MANAGER,
}


def lines(program):
    out = subprocess.run([program], capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def key(line):
    """The name a line is about: 'type X', 'struct X', 'tag X', 'field X.f' or the macro name."""
    words = line.split(" ")
    return " ".join(words[:2]) if words[0] in ("type", "struct", "tag", "field") else words[0]


def main():
    oracle, ours = lines(sys.argv[1]), lines(sys.argv[2])
    if [key(l) for l in oracle] != [key(l) for l in ours]:
        print("the two programs list different names; rebuild both")
        return 1
    failures = []
    seen = set()
    for theirs, mine in zip(oracle, ours):
        name = key(theirs)
        if theirs == mine:
            continue
        if name in ALLOWED:
            seen.add(name)
            continue
        failures.append(f"{name}:\n  oracle: {theirs}\n  ours:   {mine}")
    for name in sorted(set(ALLOWED) - seen):
        failures.append(f"{name}: listed as a difference but the two now agree; remove it from the list")
    for f in failures:
        print(f)
    print(f"{len(oracle)} lines compared, {len(seen)} listed differences, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
