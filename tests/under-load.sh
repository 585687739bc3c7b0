#!/usr/bin/env bash
# Runs the whole-program tests of a built tree as ./test.sh runs them (ctest -L e2e, eight at a
# time) while two busy loops compete for the processor, and reports what failed, how long the
# run took and how many tests ran. Assumes build/ (and build-asan/ for the sanitizer session)
# made by ./test.sh; when build/ is missing it runs the set-up and the build first.
# Usage: tests/under-load.sh [extra ctest arguments]
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
source .ci/setup.sh
with_tests=ON
if [ ! -d build ]; then
    install_missing .ci/packages-game.txt .ci/packages-test.txt .ci/packages-package.txt
    build_game
fi
[ -x build-asan/stackswap-solid ] || build_sanitized stackswap-solid

busy=()
for _ in 1 2; do
    (while :; do :; done) &
    busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null' EXIT

# One log per run, and a copy of each failed test's screenshots and files beside it, so a
# failure is still there to read after the next run.
run="$top/build/under-load-$(date +%Y%m%d-%H%M%S)"
log="$run.log"
started=$(date +%s)
(cd build && ctest -L e2e -j"${STACKSWAP_E2E_JOBS:-8}" --output-on-failure "$@") >"$log" 2>&1
status=$?
took=$(($(date +%s) - started))
kill "${busy[@]}" 2>/dev/null
trap - EXIT

echo "under load (two busy loops): $(grep -E '^[0-9]+% tests passed' "$log") in ${took} s"
if [ $status -ne 0 ]; then
    echo "failed:"
    sed -n '/The following tests FAILED/,$p' "$log" | tail -n +2
    # "  245 - Kinds/DamagedDatafile.IsAlwaysRefused/bit (Failed)": its folder is the name with
    # "/" as "_".
    sed -n '/The following tests FAILED/,$p' "$log" |
        sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' | while read -r name; do
            folder="$top/build/e2e-output/${name//\//_}"
            [ -d "$folder" ] && mkdir -p "$run" && cp -r "$folder" "$run/"
        done
    [ -d "$run" ] && echo "their files: $run"
fi
echo "log: $log"
exit $status
