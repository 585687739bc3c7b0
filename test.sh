#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole suite through CTest; then runs
# the unit tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzz targets for 30 s each.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
source .ci/setup.sh

install_missing .ci/packages-game.txt .ci/packages-test.txt .ci/packages-package.txt
build_game

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSTACKSWAP_SANITIZE=ON -DSTACKSWAP_ASSETS=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$top/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1 ctest -L unit -j"$(nproc)" --output-on-failure)

echo "== the whole suite"
cd build
ctest -j"$(nproc)" --output-on-failure

# ---- fuzz stage: each libFuzzer target for a bounded time (./fuzz.sh runs them longer) ----
echo "== fuzz targets, 30 s each"
cd "$top"
tests/fuzz/run.sh 30
# ---- end of the fuzz stage ----
