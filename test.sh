#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
. "$ROOT/scripts/common.sh"
install_packages
build "$ROOT/build"
cd "$ROOT/build"
ctest --output-on-failure -j"$(nproc)"
