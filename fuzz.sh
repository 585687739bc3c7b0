#!/usr/bin/env bash
# ./fuzz.sh [seconds]: builds the game's files, then runs each fuzz target for the given time
# (default 600 s) in build-fuzz/, with clang, AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
source .ci/setup.sh

install_missing .ci/packages-game.txt .ci/packages-test.txt
build_game blocks_dat stackswap-seal
tests/fuzz/run.sh "${1:-600}"
