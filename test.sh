#!/usr/bin/env bash
# ./test.sh [--quick]
# Installs what is missing, builds everything, and builds the unit tests and stackswap-solid with
# AddressSanitizer and UndefinedBehaviorSanitizer; runs the unit tests there, then the whole suite
# through CTest: the unit tests, then the whole-program tests side by side (each has its own X
# server and folder; the session in the sanitizer build runs alone). The fresh-machine stage
# (./play.sh, ./package.sh and the package on a pristine Debian 12: tests/fresh-machine/run.sh)
# runs in the background from the start to the end; the Windows stage (the zip, and its programs
# under Wine: tests/windows/run.sh, the stress test of starts and exits included) runs in the
# background from the moment the native build has made what it needs, beside the builds and the
# unit tests, and ends before the whole-program tests start; the fuzz targets, 30 s each at the
# lowest priority, run from the end of the unit tests to the end. Each step's start is printed
# with the seconds since the start, and the run's timeline at the end.
# A C++ file that .clang-format would change fails the run too. STACKSWAP_E2E_JOBS sets how many
# whole-program tests run at once.
#
# --quick: the same set-up and builds (of the native tree and the sanitizer's unit tests), the
# formatting, the unit tests in both trees and the core whole-program tests (CTest label "core":
# a session of each program, the scores files, the name entry, the signals); no Windows, fuzz or
# fresh-machine stage, and none of the other whole-program tests.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
quick=0
case "${1:-}" in
    "") ;;
    --quick) quick=1 ;;
    *) echo "usage: ./test.sh [--quick]" >&2; exit 2 ;;
esac
source .ci/setup.sh
with_tests=ON
# Every process of this run carries it, so that the end can tell whether one was left behind.
export STACKSWAP_RUN_ID="test-$$-$(date +%s%N)"

# ---- the run's timeline: each stage's start and end, in milliseconds since the start ----
mkdir -p build
timeline="$top/build/timeline.tsv" # a stage a line: its start, its end, its name
: >"$timeline"
ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000 - run_start)); }
run_start=0
run_start=$(ms)
current="" current_start=0
# A step in the foreground: it ends where the next one starts.
step() {
    end_step
    current="$*"
    current_start=$(ms)
    echo "== [$((current_start / 1000)) s] $*"
}
end_step() {
    [ -z "$current" ] || printf '%s\t%s\t%s\n' "$current_start" "$(ms)" "$current" >>"$timeline"
    current=""
}
# Runs a stage in the background, its output in log, its start and end in the timeline; $! is
# then the stage, which a TERM ends with what it runs.
in_background() { # name log command...
    local name=$1 log=$2
    shift 2
    echo "== [$(($(ms) / 1000)) s] $name in the background, log in ${log#"$top"/}"
    (
        start=$(ms)
        "$@" >"$log" 2>&1 &
        child=$!
        trap 'kill $child 2>/dev/null' TERM
        status=0
        wait $child || status=$?
        printf '%s\t%s\t%s\n' "$start" "$(ms)" "$name" >>"$timeline"
        exit $status
    ) &
}
# The stages by their start, each with its share of the wall time and a bar of where it ran.
print_timeline() {
    local wall start end name width=50 from to bar
    wall=$(ms)
    [ "$wall" -gt 0 ] || wall=1
    echo "== the run's timeline: $((wall / 1000)) s of wall time"
    printf '   %7s %7s %6s  %-*s  %s\n' start end share "$width" "" stage
    sort -n "$timeline" | while IFS=$'\t' read -r start end name; do
        from=$((start * width / wall))
        to=$(((end * width + wall - 1) / wall))
        [ "$to" -gt "$from" ] || to=$((from + 1))
        bar=$(printf '%*s' "$from" '')$(printf '%*s' $((to - from)) '' | tr ' ' '#')
        printf '   %5d s %5d s %4d %%  %-*s  %s\n' $((start / 1000)) $((end / 1000)) \
            $(((end - start) * 100 / wall)) "$width" "$bar" "$name"
    done
}
# ---- end of the timeline ----

leftover_check() {
    step "no process of the run left behind (tests/processes-left.sh)"
    "$top/tests/processes-left.sh" || status=1
}

step "the packages of .ci/ that are missing"
install_missing .ci/packages-game.txt .ci/packages-test.txt .ci/packages-package.txt \
    .ci/packages-windows.txt .ci/packages-windows-test.txt

windows_stage="" fuzz_stage="" fresh_stage=""
trap 'kill $windows_stage $fuzz_stage $fresh_stage 2>/dev/null || true' EXIT

# ---- fresh-machine stage: the README's commands on a pristine Debian 12 (tests/fresh-machine) ----
# In the background from here to the end, the longest stage of the run: its copy's first steps
# need nothing of this tree, and its title test waits for the build below to make it. At a lower
# priority, so that its builds take what the others leave, which is most of the processor once
# the whole-program tests wait on their games. Inside a fresh machine made by
# tests/fresh-machine/run.sh --all, that machine is the test.
title_test_built="$top/build/fresh-machine-title-test-built"
rm -f "$title_test_built"
if [ $quick = 0 ] && [ -z "${STACKSWAP_IN_FRESH_MACHINE:-}" ]; then
    STACKSWAP_TITLE_TEST_BUILT="$title_test_built" in_background "the fresh-machine stage" \
        "$top/build/fresh-machine.log" nice -n 10 "$top/tests/fresh-machine/run.sh"
    fresh_stage=$!
fi

if [ $quick = 0 ]; then
    step "what the Windows and fresh-machine stages need from the native build"
    build_game blocks_dat icons reference wine_session_test wine_stress_test fresh_machine_title
    touch "$title_test_built"

    # ---- Windows stage: the zip, and its programs under Wine (tests/windows/run.sh) ----
    # In the background beside the builds and the unit tests, which only keep the processor busy.
    # Not beside the whole-program tests: Wine programs beside them ended with status 137 at their
    # exit in two runs of three (docs/windows.md).
    STACKSWAP_NATIVE_BUILT=1 in_background "the Windows stage" "$top/build/windows-stage.log" \
        "$top/tests/windows/run.sh"
    windows_stage=$!
fi

step "the native build"
build_game

step "formatting: every C++ file as .clang-format has it"
format_status=0
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror || format_status=1

# Only what runs in this tree: the unit tests, and the solid program for the sanitizer session
# of the whole-program tests (not among the core ones).
if [ $quick = 0 ]; then
    step "the unit tests and stackswap-solid with AddressSanitizer and UndefinedBehaviorSanitizer"
    build_sanitized unit_tests stackswap-solid
else
    step "the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
    build_sanitized unit_tests
fi

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# At a lower priority than the Windows stage, whose Wine programs must keep their time.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$top/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1 nice -n 10 ctest -L unit -j"$(nproc)" --output-on-failure)

cd build
status=$format_status
if [ $quick = 1 ]; then
    step "the unit tests"
    ctest -L unit -j"$(nproc)" --output-on-failure || status=1
    step "the core whole-program tests"
    # Not the match that runs out its two minutes: a test of the clock, and half the time.
    ctest -L core -E LastsTwoMinutes -j"${STACKSWAP_E2E_JOBS:-8}" --output-on-failure || status=1
    trap - EXIT
    leftover_check
    end_step
    print_timeline
    exit $status
fi

step "the whole suite but the whole-program tests"
ctest -LE e2e -j"$(nproc)" --output-on-failure || status=1

# ---- fuzz stage: each libFuzzer target for a bounded time (./fuzz.sh runs them longer) ----
# At the lowest priority, so it takes only what the others leave: little beside the whole-program
# tests, whose games must keep their time, and the rest of the processor once they end.
in_background "the fuzz stage, 30 s a target" "$top/build/fuzz-stage.log" \
    nice -n 19 "$top/tests/fuzz/run.sh" 30
fuzz_stage=$!
# ---- end of the fuzz stage ----

step "waiting for the Windows stage"
wait "$windows_stage" || status=1
end_step
echo "== [$(($(ms) / 1000)) s] the Windows stage's log"
cat "$top/build/windows-stage.log"
# ---- end of the Windows stage ----

step "the whole-program tests"
# Most whole-program tests wait on the game's clock with the processor idle.
ctest -L e2e -j"${STACKSWAP_E2E_JOBS:-8}" --output-on-failure || status=1

step "waiting for the fuzz stage"
wait "$fuzz_stage" || status=1
end_step
echo "== [$(($(ms) / 1000)) s] the fuzz stage's log"
cat "$top/build/fuzz-stage.log"

if [ -n "$fresh_stage" ]; then
    step "waiting for the fresh-machine stage"
    wait "$fresh_stage" || status=1
    end_step
    echo "== [$(($(ms) / 1000)) s] the fresh-machine stage's log"
    cat "$top/build/fresh-machine.log"
fi
trap - EXIT
leftover_check
end_step
print_timeline
exit $status
