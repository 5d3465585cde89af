#!/usr/bin/env bash
# Runs every test of a build folder through CTest. Services that tests need are
# started here before CTest and stopped when it ends.
set -euo pipefail
# A bus of the run's own: without one, the first program that asks for the
# session bus (Qt's accessibility bridge on an X display) has libdbus start
# one and note it under ~/.dbus, and that daemon outlives the run.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$0" "$@"
fi
build=${1:-build}
jobs=${2:-$(nproc)}

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The suppressions come first, so options given by the caller still win. Tests
# that start a second process (QProcess) fork a threaded process, which
# ThreadSanitizer refuses unless told (the child execs at once).
suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/tsan-suppressions.txt
export TSAN_OPTIONS=suppressions=\"$suppressions\":${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0}
export LSAN_OPTIONS=suppressions=\"$(dirname "$suppressions")/lsan-suppressions.txt\":${LSAN_OPTIONS:-print_suppressions=0}

# What the suite leaves behind: new files in the source tree (beside what git
# ignores, the build folders), in /var/log (but the journal) and in the user's
# home. A test writes only under its own temporary folder.
source_tree=$(cd "$(dirname "$0")/.." && pwd)
left_behind() {
    git -C "$source_tree" ls-files --others --exclude-standard 2>/dev/null | sed "s|^|$source_tree/|"
    find /var/log -xdev -path /var/log/journal -prune -o -type f -print 2>/dev/null
    find "$HOME" -xdev \( -path "$source_tree" -o -path "$HOME/.cache/ccache" \) -prune -o -type f -print 2>/dev/null
}
before=$(mktemp)
left_behind | sort >"$before"

ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600

# The GUI tests once more on a real X server (Xvfb), with the pictures their
# windows take saved to $build/screenshots. Not in the sanitizer builds: the
# X and font libraries they would load are not built for them.
if command -v Xvfb >/dev/null && ! grep -qE '^KORVANDI_SANITIZE:STRING=.+' "$build/CMakeCache.txt"; then
    for binary in "$build/tests/gui/gui_tests" "$build/tests/playout_gui/playout_gui_tests" \
        "$build/tests/remote_gui/remote_gui_tests" "$build/tests/streaming_gui/streaming_gui_tests" \
        "$build/tests/logging_gui/logging_gui_tests" "$build/tests/config_gui/config_gui_tests" \
        "$build/tests/editors/editors_tests"; do
        [[ -x $binary ]] || continue
        KORVANDI_SCREENSHOT_DIR=$(cd "$build" && pwd)/screenshots \
            "$(dirname "$0")/gui-screenshots.sh" "$binary" --gtest_brief=1
    done
fi

after=$(mktemp)
left_behind | sort >"$after"
new_files=$(comm -13 "$before" "$after")
rm -f "$before" "$after"
if [[ -n $new_files ]]; then
    echo "The tests left files outside their temporary folders:" >&2
    echo "$new_files" >&2
    exit 1
fi
