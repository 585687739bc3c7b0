#!/usr/bin/env bash
# Installs what is missing, builds, makes blocks.dat and starts the game.
# ./play.sh starts stackswap; ./play.sh --solid starts stackswap-solid.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
source .ci/setup.sh

program=stackswap
case "${1:-}" in
    --solid) program=stackswap-solid ;;
    "") ;;
    *) echo "usage: ./play.sh [--solid]" >&2; exit 2 ;;
esac

install_missing .ci/packages-game.txt
build_game stackswap stackswap-solid blocks_dat patches

# The game reads blocks.dat and keeps "scores" in its working directory: a per-user folder, so
# scores survive rebuilds and fresh clones.
data="${XDG_DATA_HOME:-$HOME/.local/share}/stackswap"
mkdir -p "$data"
cmp -s build/blocks.dat "$data/blocks.dat" || cp build/blocks.dat "$data/blocks.dat"
cd "$data"
exec "$top/build/$program"
