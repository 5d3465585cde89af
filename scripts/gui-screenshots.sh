#!/usr/bin/env bash
# Runs a GUI test binary on a real X server (Xvfb) instead of the offscreen
# platform, with the screenshots the tests take saved to a folder:
#   scripts/gui-screenshots.sh build/tests/gui/gui_tests [gtest arguments...]
# The folder is $KORVANDI_SCREENSHOT_DIR, by default build/screenshots. The
# server is started here and stopped when the run ends; the script answers the
# test binary's exit status.
set -euo pipefail
# A bus of the run's own, so that nothing starts one under ~/.dbus.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$0" "$@"
fi
binary=${1:?usage: $0 <gui test binary> [gtest arguments...]}
shift

export KORVANDI_SCREENSHOT_DIR=${KORVANDI_SCREENSHOT_DIR:-$(pwd)/build/screenshots}
mkdir -p "$KORVANDI_SCREENSHOT_DIR"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display and writes its number to the file.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -s $display_file ]] || { echo "Xvfb gave no display" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$display_file")
export QT_QPA_PLATFORM=xcb

status=0
"$binary" "$@" || status=$?
echo "Screenshots: $KORVANDI_SCREENSHOT_DIR"
exit "$status"
