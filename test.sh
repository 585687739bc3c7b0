#!/usr/bin/env bash
# Installs what is missing, builds everything, and builds the unit tests and stackswap-solid with
# AddressSanitizer and UndefinedBehaviorSanitizer; runs the unit tests there, then the whole suite
# through CTest: the unit tests, then the whole-program tests side by side (each has its own X
# server and folder; the session in the sanitizer build runs alone). The Windows stage (the zip,
# and its programs under Wine: tests/windows/run.sh, the stress test of starts and exits
# included) runs in the background from the moment the native build has made what it needs,
# beside the builds and the unit tests, and ends before the whole-program tests start; the
# fresh-machine stage (./play.sh, ./package.sh and the package on a pristine Debian 12:
# tests/fresh-machine/run.sh) runs in the background from the same moment to the end; the fuzz
# targets, 30 s each at the lowest priority, run from the end of the unit tests to the end. Each
# step's start is printed with the seconds since the start.
# A C++ file that .clang-format would change fails the run too. STACKSWAP_E2E_JOBS sets how many
# whole-program tests run at once.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
source .ci/setup.sh
with_tests=ON
# Every process of this run carries it, so that the end can tell whether one was left behind.
export STACKSWAP_RUN_ID="test-$$-$(date +%s%N)"
step() { echo "== [$SECONDS s] $*"; }

install_missing .ci/packages-game.txt .ci/packages-test.txt .ci/packages-package.txt \
    .ci/packages-windows.txt .ci/packages-windows-test.txt

step "what the Windows and fresh-machine stages need from the native build"
build_game blocks_dat icons reference wine_session_test wine_stress_test fresh_machine_title

# ---- Windows stage: the zip, and its programs under Wine (tests/windows/run.sh) ----
# In the background beside the builds and the unit tests, which only keep the processor busy.
# Not beside the whole-program tests: Wine programs beside them ended with status 137 at their
# exit in two runs of three (docs/windows.md).
step "the Windows stage in the background (tests/windows/run.sh), log in build/windows-stage.log"
STACKSWAP_NATIVE_BUILT=1 "$top/tests/windows/run.sh" >"$top/build/windows-stage.log" 2>&1 &
windows_stage=$!
fuzz_stage=""

# ---- fresh-machine stage: the README's commands on a pristine Debian 12 (tests/fresh-machine) ----
# In the background from here to the end, at a lower priority: its builds take what the Windows
# stage and ours leave, which is most of the processor once the whole-program tests wait on their
# games. Inside a fresh machine made by tests/fresh-machine/run.sh --all, that machine is the test.
fresh_stage=""
if [ -z "${STACKSWAP_IN_FRESH_MACHINE:-}" ]; then
    step "the fresh-machine stage in the background (tests/fresh-machine/run.sh), log in build/fresh-machine.log"
    nice -n 10 "$top/tests/fresh-machine/run.sh" >"$top/build/fresh-machine.log" 2>&1 &
    fresh_stage=$!
fi
trap 'kill $windows_stage $fuzz_stage $fresh_stage 2>/dev/null || true' EXIT

step "the rest of the native build"
build_game

step "formatting: every C++ file as .clang-format has it"
format_status=0
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror || format_status=1

step "the unit tests and stackswap-solid with AddressSanitizer and UndefinedBehaviorSanitizer"
# Only what runs in this tree: the unit tests, and the solid program for the sanitizer session
# of the whole-program tests.
build_sanitized unit_tests stackswap-solid

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# At a lower priority than the Windows stage, whose Wine programs must keep their time.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$top/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1 nice -n 10 ctest -L unit -j"$(nproc)" --output-on-failure)

step "the whole suite but the whole-program tests"
cd build
status=$format_status
ctest -LE e2e -j"$(nproc)" --output-on-failure || status=1

# ---- fuzz stage: each libFuzzer target for a bounded time (./fuzz.sh runs them longer) ----
# At the lowest priority, so it takes only what the others leave: little beside the whole-program
# tests, whose games must keep their time, and the rest of the processor once they end.
step "fuzz targets, 30 s each, in the background at the lowest priority (log in build/fuzz-stage.log)"
nice -n 19 "$top/tests/fuzz/run.sh" 30 >"$top/build/fuzz-stage.log" 2>&1 &
fuzz_stage=$!
# ---- end of the fuzz stage ----

wait "$windows_stage" || status=1
step "the Windows stage"
cat "$top/build/windows-stage.log"
# ---- end of the Windows stage ----

step "the whole-program tests"
# Most whole-program tests wait on the game's clock with the processor idle.
ctest -L e2e -j"${STACKSWAP_E2E_JOBS:-8}" --output-on-failure || status=1

wait "$fuzz_stage" || status=1
step "the fuzz stage"
cat "$top/build/fuzz-stage.log"

if [ -n "$fresh_stage" ]; then
    wait "$fresh_stage" || status=1
    step "the fresh-machine stage"
    cat "$top/build/fresh-machine.log"
fi
trap - EXIT
step "no process of the run left behind (tests/processes-left.sh)"
"$top/tests/processes-left.sh" || status=1
step "done"
exit $status
