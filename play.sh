#!/usr/bin/env bash
# Installs what is missing, builds, makes blocks.dat and starts the game.
# ./play.sh starts stackswap; ./play.sh --solid starts stackswap-solid; --window asks for a
# window rather than the whole screen.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
source .ci/setup.sh

program=stackswap
options=()
for argument in "$@"; do
    case "$argument" in
        --solid) program=stackswap-solid ;;
        --window) options=(--window) ;;
        *) echo "usage: ./play.sh [--solid] [--window]" >&2; exit 2 ;;
    esac
done

install_missing .ci/packages-game.txt
build_game stackswap stackswap-solid blocks_dat patches

# The launcher that is installed as /usr/games/stackswap, made for the build tree: it runs the
# program in the player's own folder, so scores survive rebuilds and fresh clones.
exec build/launch/$program "${options[@]}"
