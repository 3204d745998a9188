#!/bin/bash
# The headless recorder beside a widely used open-source motion recorder (Debian's "motion"
# package, installed here as a yardstick only) on the same input: JPEG network cameras at 10 frames
# a second served by one camera server on 127.0.0.1 (bench/jpeg_camera_server.cpp, pre-encoded
# pictures of a moving object), motion detection on, every frame recorded as MPEG-4 Part 2. Ours
# polls the cameras' still pictures; the peer reads the same pictures as multipart streams. The two
# run one after the other, alternating, for two rounds of 8 and 16 cameras at CIF and 4CIF. The
# peer's movie quality is chosen once per size so that its bytes per frame fall within 20 % of
# ours. Printed per run: CPU ms per recorded frame, frames recorded per camera per second, bytes
# per frame, peak resident memory, thread switches per recorded frame and the load average; then
# the ratio ours/peer.
# Run by hand, not by CI.
# Usage: bench/peer_recorder_bench.sh [build directory]
# Environment: MEASURE_SECONDS (20), WARMUP_SECONDS (8), ROUNDS (2), SIZES ("352x288 704x576"),
# CAMERAS ("8 16"), PEER_QUALITY (skips the quality search).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
measure=${MEASURE_SECONDS:-20}
warmup=${WARMUP_SECONDS:-8}
rounds=${ROUNDS:-2}
sizes=${SIZES:-"352x288 704x576"}
camera_counts=${CAMERAS:-"8 16"}
framerate=10

missing=()
command -v motion >/dev/null || missing+=(motion)
command -v ffprobe >/dev/null || missing+=(ffmpeg)
command -v sqlite3 >/dev/null || missing+=(sqlite3)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
for program in "$build/app/mirdal" "$build/bench/mirdal-jpeg-camera-server"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done

work=$(mktemp -d)
server_pid=""
side_pid=""
cleanup() {
    [ -n "$side_pid" ] && kill "$side_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ticks=$(getconf CLK_TCK)
# User + system CPU seconds of a process so far.
cpu_seconds() { awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$1/stat"; }
peak_megabytes() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
load() { cut -d' ' -f1 /proc/loadavg; }
# Context switches of all of a process's threads so far (each one a thread put to sleep or woken).
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }

# Starts the camera server for a size; sets port.
start_server() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    "$build/bench/mirdal-jpeg-camera-server" "$1" "$2" "$framerate" >"$work/server.txt" &
    server_pid=$!
    for _ in $(seq 100); do grep -q '^port' "$work/server.txt" 2>/dev/null && break; sleep 0.1; done
    port=$(awk '/^port/ { print $2 }' "$work/server.txt")
}

# Waits for the warm-up, measures CPU and thread switches over the window, stops the process. Sets
# cpu, switched, t0, t1, peak.
measure_window() {
    local pid=$1
    sleep "$warmup"
    t0=$(date +%s); local c0 s0; c0=$(cpu_seconds "$pid"); s0=$(switches "$pid")
    sleep "$measure"
    t1=$(date +%s); local c1 s1; c1=$(cpu_seconds "$pid"); s1=$(switches "$pid")
    peak=$(peak_megabytes "$pid")
    cpu=$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')
    switched=$((s1 - s0))
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
}

# Ours: N network cameras (eight to a board) polling stills. Sets frames, bytes.
run_ours() {
    local cameras=$1 dir="$work/ours"
    rm -rf "$dir"; mkdir -p "$dir"
    cp "$source_dir/resources/demo/mirdal.drv" "$dir/"
    {
        # No first-run tasks: their simulated capture board would record beside the cameras.
        echo "set global global firstrun int 0"
        for ((c = 0; c < cameras; ++c)); do
            ((c % 8 == 0)) && echo "addcard Network Net$((c / 8))"
            echo "addcamera Net$((c / 8)) $((c % 8)) Cam$c $framerate"
            echo "set camera Cam$c ctype int 0"
            echo "set camera Cam$c host string http://127.0.0.1:$port/cam/$c.jpg"
            echo "set camera Cam$c framerate int $framerate"
            echo "set camera Cam$c postframes int 1000000"
            echo "set camera Cam$c codec int 0"
            echo "set camera Cam$c enable int 1"
        done
    } >"$dir/settings.mrd"
    (cd "$dir" && exec env XDG_RUNTIME_DIR="$dir" "$build/app/mirdal" --headless --no-watchdog \
        </dev/null >"$dir/output.txt" 2>&1) &
    side_pid=$!
    for _ in $(seq 200); do grep -q 'Ready\.' "$dir/mirdal.log" 2>/dev/null && break; sleep 0.1; done
    measure_window "$side_pid"
    side_pid=""
    read -r frames bytes < <(sqlite3 -separator ' ' "$dir/drives/d/capture/index.db" \
        "SELECT count(*), coalesce(sum(bytes), 0) FROM Datum WHERE time >= $t0 AND time < $t1")
    frame_seconds=$((t1 - t0))
}

# The peer: N cameras reading multipart streams, every frame into an MPEG-4 movie. Sets frames,
# bytes, frame_seconds (the movies' own duration).
run_peer() {
    local cameras=$1 quality=$2 dir="$work/peer"
    rm -rf "$dir"; mkdir -p "$dir/movies"
    {
        echo "daemon off"
        echo "setup_mode off"
        echo "log_file $dir/motion.log"
        echo "log_level 4"
        echo "target_dir $dir/movies"
        echo "webcontrol_port 0"
        echo "stream_port 0"
        for ((c = 0; c < cameras; ++c)); do echo "camera $dir/camera$c.conf"; done
    } >"$dir/motion.conf"
    for ((c = 0; c < cameras; ++c)); do
        cat >"$dir/camera$c.conf" <<EOF
camera_id $((c + 1))
netcam_url http://127.0.0.1:$port/cam/$c.mjpg
width $width
height $height
framerate $framerate
emulate_motion on
picture_output off
movie_output on
movie_codec mpeg4
movie_quality $quality
movie_max_time 0
movie_filename camera$c
pre_capture 0
post_capture 0
event_gap 60
EOF
    done
    motion -n -c "$dir/motion.conf" >"$dir/output.txt" 2>&1 &
    side_pid=$!
    measure_window "$side_pid"
    side_pid=""
    frames=0; bytes=0; frame_seconds=0
    local movie duration count size
    for movie in "$dir"/movies/*.avi; do
        [ -f "$movie" ] || continue
        read -r count size < <(ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$movie" |
            awk '{ n++; s += $1 } END { print n + 0, s + 0 }')
        duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$movie")
        frames=$((frames + count)); bytes=$((bytes + size))
        frame_seconds=$(awk -v a="$frame_seconds" -v b="$duration" -v n="$cameras" 'BEGIN { print a + b / n }')
    done
    # The movies began before the window: their frames per camera-second stand for the window.
    frames=$(awk -v f="$frames" -v s="$frame_seconds" -v m="$measure" 'BEGIN { if (s > 0) printf "%d", f * m / s; else print 0 }')
    bytes=$(awk -v b="$bytes" -v s="$frame_seconds" -v m="$measure" 'BEGIN { if (s > 0) printf "%d", b * m / s; else print 0 }')
    frame_seconds=$measure
}

# One line of figures; sets ms_per_frame and per_frame_bytes.
report() {
    local round=$1 size=$2 cameras=$3 side=$4 load_now
    load_now=$(load)
    ms_per_frame=$(awk -v c="$cpu" -v f="$frames" 'BEGIN { if (f > 0) printf "%.3f", c * 1000 / f; else print "inf" }')
    per_frame_bytes=$(awk -v b="$bytes" -v f="$frames" 'BEGIN { if (f > 0) printf "%d", b / f; else print 0 }')
    local fps per_frame_switches
    fps=$(awk -v f="$frames" -v n="$cameras" -v s="$frame_seconds" 'BEGIN { if (s > 0) printf "%.2f", f / n / s; else print 0 }')
    per_frame_switches=$(awk -v w="$switched" -v f="$frames" 'BEGIN { if (f > 0) printf "%.1f", w / f; else print "-" }')
    printf '%-5s %-8s %7s  %-4s %9s %9s %9s %9s %9s %6s\n' "$round" "$size" "$cameras" "$side" "$ms_per_frame" "$fps" \
        "$per_frame_bytes" "$peak" "$per_frame_switches" "$load_now"
}

# The peer's quality for a size whose bytes per frame come within 5 % of the target (so that the
# longer runs stay within 20 %): a bisection
# over 1-100 with short runs of two cameras.
search_quality() {
    local target=$1 low=1 high=100 quality=85 saved_measure=$measure saved_warmup=$warmup
    measure=8; warmup=4
    for _ in 1 2 3 4 5 6 7; do
        run_peer 2 "$quality"
        local per_frame
        per_frame=$(awk -v b="$bytes" -v f="$frames" 'BEGIN { if (f > 0) printf "%d", b / f; else print 0 }')
        echo "# peer quality $quality: $per_frame bytes/frame (ours $target)" >&2
        if awk -v p="$per_frame" -v t="$target" 'BEGIN { exit !(p >= 0.95 * t && p <= 1.05 * t) }'; then break; fi
        if [ "$per_frame" -gt "$target" ]; then high=$quality; else low=$quality; fi
        quality=$(((low + high) / 2))
    done
    measure=$saved_measure; warmup=$saved_warmup
    echo "$quality"
}

echo "# $(nproc) cores; ${measure} s measured after ${warmup} s; load average at start $(load)"
printf '%-5s %-8s %7s  %-4s %9s %9s %9s %9s %9s %6s\n' round size cameras side "ms/frame" "fps/cam" "B/frame" \
    "peakMB" "sw/frame" load
declare -A peer_quality
summary=()
for ((round = 1; round <= rounds; ++round)); do
    for size in $sizes; do
        width=${size%x*}; height=${size#*x}
        start_server "$width" "$height"
        for cameras in $camera_counts; do
            run_ours "$cameras"
            report "$round" "$size" "$cameras" ours
            ours_ms=$ms_per_frame; ours_bytes=$per_frame_bytes; ours_peak=$peak
            if [ -z "${peer_quality[$size]:-}" ]; then
                peer_quality[$size]=${PEER_QUALITY:-$(search_quality "$ours_bytes")}
                echo "# peer movie_quality ${peer_quality[$size]} at $size"
            fi
            run_peer "$cameras" "${peer_quality[$size]}"
            report "$round" "$size" "$cameras" peer
            summary+=("$(printf '%-5s %-8s %7s  cpu/frame %s  bytes/frame %s  peak memory %s' "$round" "$size" \
                "$cameras" \
                "$(awk -v a="$ours_ms" -v b="$ms_per_frame" 'BEGIN { printf "%.2f", a / b }')" \
                "$(awk -v a="$ours_bytes" -v b="$per_frame_bytes" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
                "$(awk -v a="$ours_peak" -v b="$peak" 'BEGIN { printf "%.2f", a / b }')")")
        done
    done
done
echo "# ratio ours/peer"
printf '%s\n' "${summary[@]}"
