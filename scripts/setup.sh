#!/usr/bin/env bash
# Installs the Debian packages the kit builds and tests with (skips what is there).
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
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
