#!/bin/sh
# Runs the program in ZEPH_EXAMPLE twice with the same argument, against the same server,
# and prints what the second run prints: a program that leaves rows behind must still
# print the same on a server it ran on before.
# Usage (as run_example.sh's PROGRAM): ZEPH_EXAMPLE=PROGRAM run_twice.sh ARGUMENT
set -u
"$ZEPH_EXAMPLE" "$1" > /dev/null || exit $?
exec "$ZEPH_EXAMPLE" "$1"
