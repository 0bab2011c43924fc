#!/usr/bin/env bash
# Installs what is missing, builds in release mode, starts the controller
# simulator on 127.0.0.1:2020 and the program on it.
#
# The program keeps its files next to itself: it runs from the program folder
# run/ (outside the build tree), which gets a copy of the program at every
# start with the manuals in doc/ and, the first time, a three-axis mill
# configured for the simulator.
# The simulator gets that machine's home switches at its start.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
. "$ROOT/scripts/common.sh"
install_packages
build "$ROOT/build" -DVESKAR_TESTS=OFF -DVESKAR_BENCH=OFF

SIM="$ROOT/build/tools/simulator/veskar-simulator"
APP="$ROOT/build/app/veskar"
PROGRAM_DIR="$ROOT/run"
# The controller the default configuration names.
UID96=56534b52000000000000002a

SIM_OUT=$(mktemp)
"$SIM" --address 127.0.0.1 --uid "$UID96" --fw-type FW \
    --commands "$ROOT/resources/simmachine/simulator.txt" > "$SIM_OUT" &
SIM_PID=$!
trap 'kill $SIM_PID 2>/dev/null || true; rm -f "$SIM_OUT"' EXIT
for _ in $(seq 50); do
    grep -q '^ready' "$SIM_OUT" && break
    kill -0 $SIM_PID 2>/dev/null || { echo "The simulator did not start."; exit 1; }
    sleep 0.1
done
echo "Controller simulator running (pid $SIM_PID) on 127.0.0.1:2020."

mkdir -p "$PROGRAM_DIR"
if [ ! -e "$PROGRAM_DIR/veskarconfig" ]; then
    cp -r "$ROOT/resources/simmachine/veskarconfig" "$PROGRAM_DIR/"
    echo "Default configuration written to $PROGRAM_DIR/veskarconfig."
fi
cp "$APP" "$PROGRAM_DIR/veskar"
# The manuals the Help menu opens, rendered by the build.
mkdir -p "$PROGRAM_DIR/doc"
cp "$ROOT/build/app/doc/"*.pdf "$PROGRAM_DIR/doc/"
"$PROGRAM_DIR/veskar" "$@"
