#!/usr/bin/env bash
# Installs what is missing, builds in release mode, starts the controller
# simulator on 127.0.0.1:2020 and the program on it.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
. "$ROOT/scripts/common.sh"
install_packages
build "$ROOT/build" -DVESKAR_TESTS=OFF -DVESKAR_BENCH=OFF

SIM="$ROOT/build/tools/simulator/veskar-simulator"
APP="$ROOT/build/app/veskar"

if [ -x "$SIM" ]; then
    "$SIM" --address 127.0.0.1 &
    SIM_PID=$!
    trap 'kill $SIM_PID 2>/dev/null || true' EXIT
    echo "Controller simulator running (pid $SIM_PID) on 127.0.0.1:2020."
fi

if [ -x "$APP" ]; then
    "$APP" "$@"
elif [ -n "${SIM_PID:-}" ]; then
    echo "The program's window is not built yet; the simulator runs until Ctrl+C."
    wait "$SIM_PID"
else
    echo "Built the libraries and tools under build/; nothing to start yet."
fi
