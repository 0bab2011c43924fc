#!/usr/bin/env bash
# Builds the program and the controller simulator with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/) and with ThreadSanitizer
# (build-tsan/), then runs the whole program (window, machine thread,
# script engines) on its simulator under Xvfb through long jobs: a mill, a
# lathe and a plasma cutter, each homed, its tables filled, its program run
# whole with feed overrides, paused and resumed, stopped and continued, and
# started at a line, ROUNDS times; the tool questions are answered Yes and
# the window is closed as an operator closes it. Every sanitizer report of
# the program or the simulator, and every job step that failed, is told at
# the end, and the exit status is 1 when there was one. Tests of the
# suite run in the same builds, chosen ones or all of them.
#
#   scripts/sanitize.sh [options] [asan] [tsan]     (both by default)
#
#   --jobs LIST      mill,turn,plasma (default all three), none for no job
#   --rounds N       rounds of the four runs per job (default 1)
#   --tests LIST     also run these tests, by name or folder, comma-separated
#                    (machine/,device/tst_zqaxis): only they are built
#   --suite          also run the whole test suite in each build
#   --no-build       use the builds as they are
#   --display :N     X display for the windows (default :59)
#   --address IP     the first simulator's address (default 127.0.59.1);
#                    each run has its own, counted up from it
#   --parallel       the runs of a build at once, not one after the other
#   --heartbeat MS   the controller's heartbeat, 0 (default) off: a
#                    sanitized program on a busy computer misses even the
#                    longest the controller takes (1000 ms), and the
#                    controller then stops the job; 200 is as shipped
#   --limit MIN      bound of one job, start to exit (default 60)
#   --out DIR        run folders and reports (default /tmp/veskar-sanitize)
#   -j N             build and suite jobs (default 3)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
HERE="$ROOT/scripts/sanitize"
. "$ROOT/scripts/common.sh"

kinds=() jobs="mill,turn,plasma" rounds=1 suite=0 tests="" build=1 display=":59" address="127.0.59.1"
heartbeat=0 limit=60 out="/tmp/veskar-sanitize" par=3 parallel=0
while [ $# -gt 0 ]; do
    case $1 in
    asan | tsan) kinds+=("$1") ;;
    --jobs) jobs=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    --suite) suite=1 ;;
    --tests) tests=$2; shift ;;
    --parallel) parallel=1 ;;
    --no-build) build=0 ;;
    --display) display=$2; shift ;;
    --address) address=$2; shift ;;
    --heartbeat) heartbeat=$2; shift ;;
    --limit) limit=$2; shift ;;
    --out) out=$2; shift ;;
    -j) par=$2; shift ;;
    -h | --help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "sanitize.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
done
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)
[ "$jobs" = none ] && jobs=""
# The chosen tests as one ctest pattern: a folder takes its tests, a name
# only itself.
pattern=""
if [ $suite = 1 ]; then
    pattern="."
elif [ -n "$tests" ]; then
    for t in ${tests//,/ }; do
        case $t in
        */) pattern+="${pattern:+|}^$t" ;;
        *) pattern+="${pattern:+|}^$t\$" ;;
        esac
    done
fi

PACKAGES="$PACKAGES xdotool python3"
export DISPLAY=$display
install_packages
mkdir -p "$out"

# The sanitizers' reports go to files named PREFIX plus the sanitizer
# (log_path), so that none is lost among the program's own output.
sanitizer_env() {
    local kind=$1 prefix=$2
    if [ "$kind" = asan ]; then
        echo "ASAN_OPTIONS=log_path=${prefix}asan:detect_leaks=1:detect_stack_use_after_return=1" \
             "LSAN_OPTIONS=suppressions=$HERE/lsan.supp:print_suppressions=0" \
             "UBSAN_OPTIONS=log_path=${prefix}ubsan:print_stacktrace=1"
    else
        # Qt's libraries are not instrumented: what they read and write is
        # not checked, and the program's locks in Qt are told by tsanqt.so.
        echo "TSAN_OPTIONS=log_path=${prefix}tsan:suppressions=$HERE/tsan.supp:ignore_noninstrumented_modules=1" \
             "LD_PRELOAD=$ROOT/build-tsan/tsanqt.so"
    fi
}

build_tree() {
    local kind=$1 dir="$ROOT/build-$1" flags
    if [ "$kind" = asan ]; then
        flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
    else
        flags="-fsanitize=thread -fno-omit-frame-pointer"
    fi
    local withTests=OFF
    [ -n "$pattern" ] && withTests=ON
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAR_TESTS=$withTests -DVESKAR_BENCH=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null || return 1
    # The whole tree for the suite; else the program and the simulator for
    # the jobs and the chosen tests' own programs (target folder_test).
    local targets=()
    if [ $suite = 0 ]; then
        [ -n "$jobs" ] && targets+=(--target veskar veskar-simulator)
        local names
        names=$(test_names "$dir") || return 1
        [ -n "$pattern" ] && [ -z "$names" ] && { echo "no test matches '$tests'"; return 1; }
        for t in $names; do
            targets+=(--target "${t//\//_}")
        done
    fi
    echo "== building $dir"
    cmake --build "$dir" -j"$par" "${targets[@]}" >"$out/build-$kind.log" 2>&1 \
        || { tail -30 "$out/build-$kind.log"; return 1; }
    if [ "$kind" = tsan ]; then
        g++ -O1 -fPIC -shared -o "$dir/tsanqt.so" "$HERE/tsanqt.cpp" -ldl || return 1
    fi
}

# The simulator's mill as the job's machine: the machine type, the
# controller at this run's address, the heartbeat, switched on at start, and
# the machine script with the operator of drive.js after it.
make_run_folder() {
    local dir=$1 job=$2 ip=$3 beat=$4 type program zero startAt pauseLine stopLine every
    # Lines count from 0, as the program view numbers them.
    case $job in
    mill) type=0 program=plate.ncc zero='{X: 100, Y: 100, Z: -100}' startAt=34 pauseLine=16 stopLine=20 every=15 ;;
    turn) type=1 program=shaft.ncc zero='{X: 100, Z: -100}' startAt=27 pauseLine=18 stopLine=22 every=8 ;;
    plasma) type=2 program=sheet.ncc zero='{X: 50, Y: 50, Z: -150}' startAt=56 pauseLine=30 stopLine=70 every=35 ;;
    esac
    local last
    last=$(($(grep -n -m1 -E '^(N[0-9]+ )?M30' "$HERE/$program" | cut -d: -f1) - 1))
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -r "$ROOT/resources/simmachine/veskarconfig" "$dir/"
    local config="$dir/veskarconfig"
    sed -i "s/IP=\"127\.0\.0\.1\"/IP=\"$ip\"/; s/timeHeart_ms=\"[0-9]*\"/timeHeart_ms=\"$beat\"/" "$config/TQR71B.xml"
    sed -i "s/<GCode /<GCode typeCode=\"$type\" /" "$config/mmconfig.xml"
    printf '[General]\nautoOn=true\n' >"$config/config.ini"
    cp "$HERE/$program" "$dir/"
    {
        printf 'var JOB = { type: "%s", program: "%s", report: "%s", rounds: %d, zero: %s,\n' \
            "$job" "$dir/$program" "$dir/report" "$rounds" "$zero"
        printf '            startAt: %d, pauseLine: %d, stopLine: %d, lastLine: %d, overrideEvery: %d, stepLimitS: %d }\n' \
            "$startAt" "$pauseLine" "$stopLine" "$last" "$every" $((limit * 60))
        cat "$ROOT/resources/simmachine/veskarconfig/script/mscript.js" "$HERE/drive.js"
    } >"$config/script/mscript.js"
}

# Presses Y (the Yes of a question) in every box the program shows; a box
# still there a few seconds later is no question: Return closes it, and it
# is noted.
answer_boxes() {
    local pid=$1 log=$2
    declare -A seen=()
    while kill -0 "$pid" 2>/dev/null; do
        for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            local width
            width=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
            [ -z "$width" ] || [ "$width" -ge 800 ] && continue
            seen[$w]=$(( ${seen[$w]:-0} + 1 ))
            if [ "${seen[$w]}" -eq 1 ]; then
                echo "$(date -u +%FT%T) box $w: Yes" >>"$log"
                xdotool key --window "$w" y 2>/dev/null
            elif [ "${seen[$w]}" -eq 10 ]; then
                echo "$(date -u +%FT%T) box $w: not a question, closed" >>"$log"
                xdotool key --window "$w" Return 2>/dev/null
            fi
        done
        sleep 0.3
    done
}

main_window() {
    local pid=$1
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        local width
        width=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
        [ -n "$width" ] && [ "$width" -ge 800 ] && { echo "$w"; return; }
    done
}

# Waits up to $2 seconds for process $1 to end.
wait_gone() {
    local pid=$1 s
    for s in $(seq $(($2 * 5))); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.2
    done
    return 1
}

run_job() {
    local kind=$1 job=$2 ip=$3 build="$ROOT/build-$1" dir="$out/$1-$2"
    make_run_folder "$dir" "$job" "$ip" "$heartbeat"
    cp "$build/app/veskar" "$dir/veskar"
    local env simenv
    read -r -a env <<<"$(sanitizer_env "$kind" "$dir/")"
    read -r -a simenv <<<"$(sanitizer_env "$kind" "$dir/sim-")"
    echo "== $kind $job: $dir"

    mkfifo "$dir/sim.in"
    # The controller is a board of its own: run as root, the simulator goes
    # ahead of the program and the computer's other work, so that a loaded
    # computer does not make it answer later than a controller does (an
    # axis takes a report of rest for the end of a move once the answer is
    # half a second late, and homing then fails "without a signal").
    local first=()
    [ "$(id -u)" = 0 ] && first=(nice -n -5)
    "${first[@]}" env "${simenv[@]}" "$build/tools/simulator/veskar-simulator" --address "$ip" \
        --uid 56534b52000000000000002a --fw-type FW --commands "$ROOT/resources/simmachine/simulator.txt" \
        <"$dir/sim.in" >"$dir/sim.out" 2>&1 &
    local sim=$!
    exec {simin}>"$dir/sim.in"
    local s
    for s in $(seq 100); do
        grep -q '^ready' "$dir/sim.out" && break
        sleep 0.2
    done

    (cd "$dir" && exec env "${env[@]}" QT_QPA_PLATFORM=xcb ./veskar >"$dir/veskar.out" 2>&1) &
    local app=$!
    answer_boxes "$app" "$dir/boxes" &
    local boxes=$!
    local deadline=$(($(date +%s) + limit * 60))
    while kill -0 "$app" 2>/dev/null && ! grep -q ' done$' "$dir/report" 2>/dev/null \
        && [ "$(date +%s)" -lt "$deadline" ]; do
        sleep 1
    done
    if kill -0 "$app" 2>/dev/null; then
        local w
        w=$(main_window "$app")
        [ -n "$w" ] && python3 "$HERE/xclose.py" "$w"
        wait_gone "$app" 180 || { echo "FAIL the program did not close" >>"$dir/report"; kill -TERM "$app"; }
    else
        echo "FAIL the program ended before its jobs were done" >>"$dir/report"
    fi
    wait "$app"
    echo "exit $?" >>"$dir/report"
    exec {simin}>&-
    wait_gone "$sim" 30 || { echo "FAIL the simulator did not end" >>"$dir/report"; kill -TERM "$sim"; }
    wait "$sim"
    echo "simulator exit $?" >>"$dir/report"
    kill "$boxes" 2>/dev/null
    wait "$boxes" 2>/dev/null
}

# Each job's outcome: the steps that failed and the sanitizers' reports.
# Status 1 when there is anything to tell.
tell_job() {
    local dir=$1 bad=0
    [ -d "$dir" ] || return 0
    local steps fails
    steps=$(grep -c ' ok ' "$dir/report" 2>/dev/null)
    fails=$(grep 'FAIL' "$dir/report" 2>/dev/null)
    echo "-- $(basename "$dir"): ${steps:-0} steps ok"
    [ -n "$fails" ] && { echo "$fails" | sed 's/^/   /'; bad=1; }
    grep -q ' done$' "$dir/report" 2>/dev/null || { echo "   the jobs did not end"; bad=1; }
    grep -q '^exit 0$' "$dir/report" || { echo "   the program: $(grep '^exit' "$dir/report")"; bad=1; }
    for f in "$dir"/asan.* "$dir"/ubsan.* "$dir"/tsan.* "$dir"/sim-*.*; do
        [ -s "$f" ] || continue
        bad=1
        echo "   report $f:"
        grep -E '^SUMMARY|ERROR: |WARNING: ThreadSanitizer|runtime error' "$f" | sort | uniq -c | sed 's/^/     /'
    done
    # The message log ends each error's line with its negative code.
    local errors
    errors=$(find "$dir/log" -name '*.log' -exec cat {} + 2>/dev/null | grep -E ';-[0-9]+"\s*$')
    [ -n "$errors" ] && { echo "   error messages in $dir/log:"; echo "$errors" | sed 's/^/     /'; bad=1; }
    return $bad
}

# The names of the chosen tests in a configured build.
test_names() {
    [ -z "$pattern" ] && return 0
    (cd "$1" && ctest -N -R "$pattern") | sed -n 's/^ *Test *#[0-9]*: //p'
}

run_tests() {
    local kind=$1 dir="$out/tests-$1"
    rm -rf "$dir"
    mkdir -p "$dir"
    local env
    read -r -a env <<<"$(sanitizer_env "$kind" "$dir/")"
    echo "== $kind: tests ${tests:-of the whole suite}"
    (cd "$ROOT/build-$kind" && env "${env[@]}" ctest -j"$par" -R "$pattern" --timeout 900 --no-tests=error \
        >"$dir/ctest.log" 2>&1)
    local status=$?
    grep -E 'tests passed|tests failed|Total Test time' "$dir/ctest.log"
    sed -n '/The following tests FAILED/,$p' "$dir/ctest.log"
    return $status
}

status=0
# An X server already on the display is shared.
if ! DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1; then
    Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null' EXIT
    sleep 1
    kill -0 $xvfb 2>/dev/null || { echo "Xvfb did not start on $display (see $out/xvfb.log)"; exit 2; }
fi

n=0
for kind in "${kinds[@]}"; do
    if [ $build = 1 ]; then
        build_tree "$kind" || exit 2
    fi
    runs=()
    for job in ${jobs//,/ }; do
        ip="${address%.*}.$(( ${address##*.} + n ))"
        n=$((n + 1))
        if [ $parallel = 1 ]; then
            run_job "$kind" "$job" "$ip" &
            runs+=($!)
        else
            run_job "$kind" "$job" "$ip"
        fi
    done
    [ ${#runs[@]} -gt 0 ] && wait "${runs[@]}"
done

echo "== outcome"
for kind in "${kinds[@]}"; do
    for job in ${jobs//,/ }; do
        tell_job "$out/$kind-$job" || status=1
    done
done
if [ -n "$pattern" ]; then
    for kind in "${kinds[@]}"; do
        run_tests "$kind" || status=1
        for f in "$out/tests-$kind"/*san.*; do
            [ -s "$f" ] || continue
            echo "   report $f:"
            grep -E '^SUMMARY|ERROR: |WARNING: ThreadSanitizer|runtime error' "$f" | sort | uniq -c | sed 's/^/     /'
            status=1
        done
    done
fi
exit $status
