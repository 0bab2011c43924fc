#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
. "$ROOT/scripts/common.sh"
install_packages
# run.sh leaves the tests switched off in the same build folder.
build "$ROOT/build" -DVESKAR_TESTS=ON -DVESKAR_BENCH=ON
cd "$ROOT/build"
ctest --output-on-failure --no-tests=error -j"$(nproc)"
