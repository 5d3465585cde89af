#!/usr/bin/env bash
# Runs libFuzzer targets for a bounded time each and fails when any of them
# found something.
#   scripts/run-fuzz.sh <build folder> <seconds> [target name...]
# Without names, every <build folder>/tests/fuzz/*_fuzz runs. Each target
# starts from its working corpus <build folder>/corpus/<name>, into which the
# seeds of tests/fuzz/corpus/<name> are copied first. Every target runs even
# when one before it failed; a summary line per target follows, and the run
# exits non-zero when any target failed.
# A target fails when libFuzzer exits non-zero (a crash or deadly signal, a
# sanitizer's report, an input slower than FUZZ_TIMEOUT seconds, more than
# FUZZ_RSS_MB megabytes, a leak) or when its output holds a sanitizer report
# that did not stop it. The input that failed is kept in
# <build folder>/findings/<name>/, the whole output in <build folder>/logs/<name>.log.
# Once mended, a finding goes to tests/fuzz/findings/<name>/, which the normal
# build's replay of the target runs as a test.
# What a target writes (its TMPDIR, and what libraries keep in the user's
# configuration and cache folders) goes to <build folder>/scratch/<name>,
# removed when the target has ended.

set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 <build folder> <seconds> [target name...]" >&2
    exit 2
fi
build=$1
seconds=$2
shift 2
timeout=${FUZZ_TIMEOUT:-25}
rss=${FUZZ_RSS_MB:-2048}
seeds=$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/corpus

targets=()
if [ $# -gt 0 ]; then
    for name in "$@"; do targets+=("$build/tests/fuzz/$name"); done
else
    for target in "$build"/tests/fuzz/*_fuzz; do
        [ -x "$target" ] && targets+=("$target")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets in $build/tests/fuzz" >&2
    exit 2
fi

# UBSan stops at its first report with a stack, whatever the build's flags;
# the GUI types some targets use need no display.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$build/runtime
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi

summary=()
failed=0
for target in "${targets[@]}"; do
    name=$(basename "$target")
    corpus=$build/corpus/$name
    findings=$build/findings/$name
    log=$build/logs/$name.log
    scratch=$(cd "$build" && pwd)/scratch/$name
    rm -rf "$scratch"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")" "$scratch/config" "$scratch/cache"
    if [ -d "$seeds/$name" ]; then
        cp -n "$seeds/$name"/* "$corpus"/ 2>/dev/null
    fi
    echo "== $name ($seconds s)"
    if [ ! -x "$target" ]; then
        status=127
        echo "$target: no such target" >"$log"
    else
        # libFuzzer can hang on its way out (its time-out alarm firing while a
        # sanitizer still prints a report): the run is bounded from outside too.
        TMPDIR=$scratch XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache \
            timeout --kill-after=10 $((seconds + 2 * timeout + 30)) \
            "$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss" \
            -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1
        status=$?
        rm -rf "$scratch"
        [ $status -eq 124 ] || [ $status -eq 137 ] && echo "the target did not end by itself (status $status)" >>"$log"
    fi
    # The last coverage figures libFuzzer printed.
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
    units=$(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | cut -d' ' -f2)
    files=$(find "$corpus" -type f | wc -l)
    finding=$(grep -m 1 -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:|==[0-9]+==ERROR' "$log")
    if [ $status -ne 0 ] || [ -n "$finding" ]; then
        failed=1
        [ -n "$finding" ] || finding="exit status $status"
        grep -E 'ERROR|runtime error:|SUMMARY|Test unit written|^#[0-9]+ +DONE' "$log" | head -n 20
        summary+=("FAILED  $name: $finding (cov ${cov:-?}, corpus $files, log $log)")
    else
        summary+=("passed  $name: $seconds s, ${units:-?} runs, cov ${cov:-?}, corpus $files")
    fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
exit $failed
