#!/bin/bash
# How late the 20 ms refresh ticks come in the desktop program on a virtual display (Xvfb with
# openbox, tests/gui/run-with-display.sh) beside the recorder without windows, on the demo
# configuration, one after the other in the same run. Both sides log their lateness once a minute
# with --verbose ("Refresh timer: late p50 …, p99 …, max … ms"); a side runs until it has logged
# MINUTES reports. Printed per side: every minute's figures, then p50 (median of the minutes),
# p99 (the worst minute's, which bounds the p99 over the whole run from above), max, the CPU time
# the recorder used and the load average before and after. The goal: the desktop's p99 within
# 2 ms of the headless p99, its max below 30 ms.
# A short headless start first lays out the page files, so neither side measures that.
# Run by hand, not by CI.
# Usage: bench/refresh_lateness_bench.sh [build directory]
# Environment: MINUTES (5).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
minutes=${MINUTES:-5}
program="$build/app/mirdal"
[ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
for needed in Xvfb openbox xprop; do
    command -v "$needed" >/dev/null || { echo "missing $needed: run scripts/install-packages.sh" >&2; exit 1; }
done

work=$(mktemp -d)
side_pid=""
cleanup() {
    [ -n "$side_pid" ] && kill "$side_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

run="$work/run"
bash "$source_dir/scripts/prepare-run-directory.sh" "$run"
# Standard input stays open (the script holds the writing end) and silent.
mkfifo "$work/input"
exec 5<>"$work/input"

ticks=$(getconf CLK_TCK)
cpu_seconds() { awk -v t="$ticks" '{ printf "%.1f", ($14 + $15) / t }' "/proc/$1/stat"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# Waits (bounded) until the run directory's log has count lines matching pattern.
wait_for_log() {
    local pattern=$1 count=$2 seconds=$3
    local found
    for _ in $(seq 1 $((seconds * 2))); do
        found=$(grep -c -- "$pattern" "$run/mirdal.log" 2>/dev/null || true)
        [ "${found:-0}" -ge "$count" ] && return 0
        kill -0 "$side_pid" 2>/dev/null || { echo "the recorder ended early" >&2; return 1; }
        sleep 0.5
    done
    echo "no \"$pattern\" after $seconds s" >&2
    return 1
}

# Starts the recorder with its mode's option ("" or --headless), under the given wrapper, in the
# run directory; sets side_pid to its pid.
start_side() {
    local mode=$1
    shift
    rm -f "$run/mirdal.log" "$work/pid"
    "$@" bash -c 'echo $$ >"$1"; cd "$2" && exec "$3" $4 --verbose --no-watchdog' _ "$work/pid" "$run" "$program" \
        "$mode" <&5 >"$work/output.txt" 2>&1 &
    for _ in $(seq 1 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
    side_pid=$(cat "$work/pid")
}

stop_side() {
    kill -TERM "$side_pid"
    for _ in $(seq 1 120); do kill -0 "$side_pid" 2>/dev/null || break; sleep 0.5; done
    wait 2>/dev/null || true
    side_pid=""
}

# One side: label, log tag, mode option, wrapper command.
measure_side() {
    local label=$1 tag=$2 mode=$3
    shift 3
    local before_load
    before_load=$(load)
    start_side "$mode" "$@"
    wait_for_log "$tag Refresh timer:" "$minutes" $((minutes * 60 + 180))
    local cpu after_load
    cpu=$(cpu_seconds "$side_pid")
    after_load=$(load)
    stop_side
    grep -o -- "$tag Refresh timer: late p50 [0-9]* ms, p99 [0-9]* ms, max [0-9]* ms" "$run/mirdal.log" |
        head -n "$minutes" | sed 's/.*late //' >"$work/$label.minutes"
    echo "$label (load average before $before_load, after $after_load; recorder CPU $cpu s):"
    sed 's/^/  minute: /' "$work/$label.minutes"
    local p50 p99 max
    p50=$(sed 's/^p50 \([0-9]*\).*/\1/' "$work/$label.minutes" | sort -n | sed -n "$(((minutes + 1) / 2))p")
    p99=$(sed 's/.*p99 \([0-9]*\).*/\1/' "$work/$label.minutes" | sort -n | tail -n 1)
    max=$(sed 's/.*max \([0-9]*\).*/\1/' "$work/$label.minutes" | sort -n | tail -n 1)
    echo "  $label: p50 $p50 ms, p99 <= $p99 ms, max $max ms"
    echo "$p50 $p99 $max" >"$work/$label.summary"
}

echo "Refresh lateness over $minutes minutes, demo configuration ($(nproc) cores)"
start_side --headless
wait_for_log "Recorder running without windows" 1 300
stop_side

measure_side desktop "\[UI\]" "" "$source_dir/tests/gui/run-with-display.sh"
measure_side headless "\[CORE\]" --headless
read -r _ desktop_p99 desktop_max <"$work/desktop.summary"
read -r _ headless_p99 _ <"$work/headless.summary"
verdict="met"
if [ $((desktop_p99 - headless_p99)) -gt 2 ] || [ "$desktop_max" -ge 30 ]; then verdict="missed"; fi
echo "goal (desktop p99 within 2 ms of headless, max below 30 ms): $verdict"
