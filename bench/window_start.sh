#!/bin/bash
# The on-air program's start to a visible main window, as a user sees it:
# from the process's start until the X server maps a top-level window whose
# title begins with "Korvandi" (Map State: IsViewable), looked for from
# outside with xwininfo every few milliseconds. A fresh data folder each run;
# the program is then stopped with SIGTERM, which closes it as the window would.
#
#   bench/window_start.sh <korvandi binary> [runs]
#   DB_ITEMS=150000 bench/window_start.sh <korvandi binary> [runs]
#
# With DB_ITEMS the database program (-mode db) starts instead, on one local
# music database of that many items (made once with sqlite3 from the schema
# the program compiles in), and the figure ends when its main window, which
# shows the first hour slot as it opens, is viewable.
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
mode=playout
library=""
if [ -n "${DB_ITEMS:-}" ]; then
    mode=db
    here=$(cd "$(dirname "$0")" && pwd)
    library=$(mktemp /tmp/korvandi-window-start-db.XXXXXX)
    trap 'rm -f "$library"; [ -n "${xvfb:-}" ] && kill $xvfb 2>/dev/null' EXIT
    { cat "$here/../src/database/resources/sql_schema_lite.sql"
      echo "INSERT INTO config (name, value) VALUES ('schemaversion', '18');"
      echo "INSERT INTO config (name, value) VALUES ('dbid', '00112233445566778899AABBCCDDEEFF');"
      echo "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $DB_ITEMS)"
      echo "INSERT INTO items (idx, externalid, title, artists, type, duration, xmltype)"
      echo "SELECT i, 'X' || i, 'Song ' || ((i * 7919) % $DB_ITEMS), 'Artist ' || (i % 97), 'Music', 180 + i % 60, 'Dummy' FROM n;"
    } | sqlite3 "$library" || exit 1
fi
figures=()
for run in $(seq "$runs"); do
    folder=$(mktemp -d /tmp/korvandi-window-start.XXXXXX)
    if [ -n "$library" ]; then
        mkdir -p "$folder/config"
        printf '[Database0]\nType=KorvandiDBLite\nFilename=%s\nDatabaseID=00112233445566778899AABBCCDDEEFF\nEnabled=on\n' \
            "$library" >"$folder/config/database.ini"
    fi
    start=$(now_ms)
    "$binary" -rootfolder "$folder" -mode $mode >/dev/null 2>&1 &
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
