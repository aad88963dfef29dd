#!/usr/bin/env bash
# scripts/setup.sh with stand-ins on PATH for what it asks of the host: dpkg-query (which
# packages are installed), id (who runs it), apt-get and sudo (which note how they were
# called and install nothing). So it runs as any user, installs nothing and needs no root.
# PATH holds the stand-ins and bash and grep alone: no real sudo or apt-get is reached.
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash=$(command -v bash)
mkdir -p "$scratch/bin" "$scratch/sudo"
ln -s "$bash" "$scratch/bin/bash"
ln -s "$(command -v grep)" "$scratch/bin/grep"

# A package named in SETUP_MISSING is unknown to dpkg (no status, exit 1), or, written
# NAME=removed, removed with its configuration kept; every other one is installed.
cat > "$scratch/bin/dpkg-query" <<STUB
#!$bash
for p; do :; done
for m in \$SETUP_MISSING; do
  [ "\$m" = "\$p" ] && { echo "dpkg-query: no packages found matching \$p" >&2; exit 1; }
  [ "\$m" = "\$p=removed" ] && { printf 'deinstall ok config-files'; exit 0; }
done
printf 'install ok installed'
STUB
cat > "$scratch/bin/id" <<STUB
#!$bash
echo "\$SETUP_UID"
STUB
cat > "$scratch/bin/apt-get" <<STUB
#!$bash
echo "apt-get \$*" >> "$scratch/calls"
STUB
cat > "$scratch/sudo/sudo" <<STUB
#!$bash
echo "sudo \$*" >> "$scratch/calls"
exec "\$@"
STUB
chmod +x "$scratch/bin/"* "$scratch/sudo/sudo"

failed=0
# row UID SUDO MISSING STATUS CALLS [TEXT...]: setup.sh run by UID, with sudo on PATH or
# not (yes|no), dpkg-query missing MISSING; it exits with STATUS (0, or 1 for non-zero), the
# stand-ins are called as CALLS says (one call a line, "|" between them; "" none), and
# its output holds every TEXT.
row() {
  local uid=$1 sudo=$2 missing=$3 want_status=$4 want_calls=$5
  shift 5
  local path=$scratch/bin
  [ "$sudo" = yes ] && path=$path:$scratch/sudo
  rm -f "$scratch/calls"
  touch "$scratch/calls"
  SETUP_UID=$uid SETUP_MISSING=$missing PATH=$path "$root/scripts/setup.sh" > "$scratch/out" 2>&1
  local status=$?
  local name="uid $uid, sudo $sudo, missing [$missing]"
  local calls
  calls=$(paste -sd'|' "$scratch/calls")
  if { [ "$want_status" = 0 ] && [ "$status" -ne 0 ]; } || { [ "$want_status" != 0 ] && [ "$status" -eq 0 ]; }; then
    echo "FAIL: $name: exit status $status, expected $want_status" >&2
    failed=1
  fi
  [ "$calls" = "$want_calls" ] || { echo "FAIL: $name: called [$calls], expected [$want_calls]" >&2; failed=1; }
  for text in "$@"; do
    grep -qF -- "$text" "$scratch/out" || { echo "FAIL: $name: no \"$text\" in the output" >&2; failed=1; }
  done
  if grep -q "command not found" "$scratch/out"; then
    echo "FAIL: $name: a command was not found" >&2
    failed=1
  fi
  echo "== $name: exit $status, called [$calls]"
  cat "$scratch/out"
}

update="apt-get update -qq"
# Not root, no sudo: nothing runs; the missing packages and the command that installs
# them are told, and the script fails.
row 1000 no "cmake libgtest-dev=removed" 1 "" \
  "setup.sh: these Debian packages are missing: cmake libgtest-dev" \
  "    apt-get update && apt-get install -y cmake libgtest-dev" \
  "this user is not root and has no sudo"
# Every package there: nothing is installed, and neither root nor sudo is needed.
row 1000 no "" 0 ""
row 1000 yes "" 0 ""
row 0 no "" 0 ""
# Not root, with sudo: apt-get through sudo, as before.
row 1000 yes "sqlite3=removed" 0 "sudo $update|$update|sudo apt-get install -y -qq sqlite3|apt-get install -y -qq sqlite3"
# Root: apt-get itself, sudo or not.
row 0 no "cmake pkgconf" 0 "$update|apt-get install -y -qq cmake pkgconf"
row 0 yes "cmake" 0 "$update|apt-get install -y -qq cmake"
exit $failed
