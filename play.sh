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

# The launcher that is installed as /usr/games/stackswap, made for the build tree: it runs the
# program in the player's own folder, so scores survive rebuilds and fresh clones.
exec build/launch/$program
