#!/usr/bin/env bash
# Installs the Debian packages the kit builds and tests with (skips what is there).
# Installing needs root: the script runs apt-get itself as root, through sudo otherwise.
# A user who is not root on a host without sudo gets the missing packages and the command
# that installs them, and the script fails, since nothing can be built without them.
set -euo pipefail
pkgs=(g++ cmake ninja-build python3 libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev liblzo2-dev libssl3 librdmacm1 locales unicode-data
      libicu-dev libsqlite3-dev sqlite3 libssl-dev
      pkgconf       # the test that builds an application with the installed pkg-config file
      unixodbc-dev)  # unixodbc-dev: only the public header's oracle test reads its headers
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null; then
      {
        echo "setup.sh: these Debian packages are missing: ${missing[*]}"
        echo "setup.sh: installing them needs root, and this user is not root and has no sudo; as root, run"
        echo "    apt-get update && apt-get install -y ${missing[*]}"
        echo "setup.sh: then run this command again"
      } >&2
      exit 1
    fi
    SUDO=sudo
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
