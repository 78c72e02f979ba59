#!/usr/bin/env bash
# Start-up, memory and quit of Marlek Control beside an empty Qt main window built with the same Qt
# (the floor), the same window showing one line of text (what any window with words pays on top)
# and Debian's Qt Morse tutor xcwcp, all under the same virtual X display with a window manager.
# Prints each program's medians and the ratios to the empty window and to the one with text.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]   (BUILD_DIR: a Release build with tests on)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
runs=${2:-5}

scripts/install-deps --bench
if [[ ! -x "$build/app/marlek-control" || ! -x "$build/bench/startup/bench_empty_window" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target marlek-control bench_empty_window >/dev/null
fi
export QT_QPA_PLATFORM=xcb

source tests/x-display.sh

now_ms() { date +%s%3N; }

# One run: prints "launch_ms rss_kb quit_ms".
measure() {
    local title=$1
    shift
    local start window pid rss quit_start
    start=$(now_ms)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1) &&
        [[ -n "$window" ]]; do
        sleep 0.005
    done
    local launch=$(($(now_ms) - start))
    sleep 2
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    quit_start=$(now_ms)
    wmctrl -i -c "$window"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
    wait "$pid" 2>/dev/null || true
    echo "$launch $rss $(($(now_ms) - quit_start))"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

: >"$work/marlek"
: >"$work/empty"
: >"$work/text"
: >"$work/xcwcp"
for _ in $(seq "$runs"); do
    measure '^Marlek Control$' "$build/app/marlek-control" >>"$work/marlek"
    measure '^Empty Qt Window$' "$build/bench/startup/bench_empty_window" >>"$work/empty"
    measure '^Qt Window With Text$' "$build/bench/startup/bench_empty_window" --text >>"$work/text"
    measure 'Xcwcp' xcwcp -s null >>"$work/xcwcp"
done

column_median() { awk -v c="$2" '{print $c}' "$1" | median; }
printf '%-34s %12s %12s %12s %12s %7s %7s %s\n' figure marlek-control "empty Qt" "Qt + text" \
    xcwcp ratio "/ text" goal
row() {
    local name=$1 column=$2 scale=$3 unit=$4 goal=$5 ours floor text theirs
    ours=$(column_median "$work/marlek" "$column")
    floor=$(column_median "$work/empty" "$column")
    text=$(column_median "$work/text" "$column")
    theirs=$(column_median "$work/xcwcp" "$column")
    awk -v n="$name" -v a="$ours" -v e="$floor" -v t="$text" -v b="$theirs" -v s="$scale" \
        -v u="$unit" -v g="$goal" 'BEGIN {
            printf "%-34s %9.1f %-2s %9.1f %-2s %9.1f %-2s %9.1f %-2s %7.2f %7.2f %s\n",
                   n, a/s, u, e/s, u, t/s, u, b/s, u, a/e, a/t, g }'
}
row "launch until window viewable" 1 1 ms "<= 1.2x empty"
row "resident memory 2 s after start" 2 1024 MB "<= 1.3x empty"
row "window close until process gone" 3 1 ms ""
echo "($runs runs each, medians; ratio = marlek-control / empty Qt window;" \
    "/ text = marlek-control / the window with one line of text)"
