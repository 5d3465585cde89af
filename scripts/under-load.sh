#!/usr/bin/env bash
# Runs a command while the machine is loaded to twice its cores, as a CI
# machine that other work shares can be: stress-ng with two processor hogs
# per core, at normal priority as such other work runs. The hogs are stopped
# when the command ends; the script answers the command's exit status.
#   scripts/under-load.sh <command> [arguments...]
# LOAD_WORKERS sets the number of hogs (default 2 x nproc).
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 <command> [arguments...]" >&2; exit 2; }
command -v stress-ng >/dev/null || { echo "stress-ng is not installed (scripts/install-deps.sh installs it)" >&2; exit 2; }

workers=${LOAD_WORKERS:-$((2 * $(nproc)))}
stress-ng --cpu "$workers" --quiet &
hogs=$!
trap 'kill "$hogs" 2>/dev/null || true; wait "$hogs" 2>/dev/null || true' EXIT
echo "== under load: stress-ng --cpu $workers"
status=0
"$@" || status=$?
exit "$status"
