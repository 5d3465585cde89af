#!/bin/bash
# The on-air program's start to a visible main window, as a user sees it:
# from the process's start until the X server maps a top-level window whose
# title begins with "Korvandi" (Map State: IsViewable), looked for from
# outside with xwininfo every few milliseconds. A fresh data folder each run;
# the program is then stopped with SIGTERM, which closes it as the window would.
#
#   bench/window_start.sh <korvandi binary> [runs]
#
# Runs on its own X server (Xvfb :79) unless DISPLAY is set. Prints each run's
# figure and the median in milliseconds.
set -u
binary=${1:?korvandi binary}
runs=${2:-5}
if [ -z "${DISPLAY:-}" ]; then
    Xvfb :79 -screen 0 1280x800x24 >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null' EXIT
    export DISPLAY=:79
    for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done
fi
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/korvandi-window-start-$$}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
figures=()
for run in $(seq "$runs"); do
    folder=$(mktemp -d /tmp/korvandi-window-start.XXXXXX)
    start=$(now_ms)
    "$binary" -rootfolder "$folder" -mode playout >/dev/null 2>&1 &
    program=$!
    shown=""
    while kill -0 $program 2>/dev/null; do
        for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Korvandi/ {print $1}'); do
            if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then shown=$(now_ms); break; fi
        done
        [ -n "$shown" ] && break
        sleep 0.002
    done
    kill -TERM $program 2>/dev/null
    wait $program 2>/dev/null
    rm -rf "$folder"
    if [ -z "$shown" ]; then echo "run $run: the program ended without a window"; exit 1; fi
    figures+=($((shown - start)))
    echo "run $run: ${figures[-1]} ms"
done
printf '%s\n' "${figures[@]}" | sort -n | awk '{a[NR]=$1} END {print "median: " a[int((NR+1)/2)] " ms"}'
