#!/usr/bin/env bash
# tests/fresh-machine/run.sh [--all]: the README's commands where a newcomer runs them, on a
# pristine Debian 12 with nothing installed by hand.
#
# A minimal Debian 12 root (debootstrap's minbase, with git, sudo and ca-certificates, and a user
# "player" who may use sudo) is kept as a tarball in the user's cache folder (~/.cache/stackswap
# or $STACKSWAP_CACHE) and made again when it is a week old. Each run unpacks a fresh copy and,
# as "player" in it, clones this checkout's last commit and runs:
#   1. ./play.sh: the title must show on a private 1920x1080 X server, and the game leave with
#      status 0 through the menu;
#   2. ./package.sh, then sudo apt-get install ./dist/stackswap_*.deb;
#   3. the installed stackswap, which must show the title and leave with status 0;
#   4. sudo apt-get purge stackswap.
# With --all it runs `bash .ci/run` as root in the copy instead, with the clone in
# /root/stackswap: the whole suite on a fresh machine, which takes long.
#
# Everything runs in a mount namespace of its own, so no mount outlives the run however it ends:
# the copy is in memory (on disk for --all, which needs more room than memory should give), and
# each step sees only what it needs of this machine: /dev, a /proc of its own processes, the X
# server's socket, the checkout (read-only) and a cache of downloaded packages. That cache is
# the run's own, in the cache folder, with the packages of the cache that runs share and of this
# machine's linked in, so a run fetches nothing twice and never waits on this machine's apt or on
# another run's. Each step is timed; a failure
# names the step and the line of its log that explains it. Logs: build/fresh-machine/logs/.
# Needs root, or sudo.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$top"

mode=title
case "${1:-}" in
    "") ;;
    --all) mode=all ;;
    --in-copy) mode=in-copy ;; # the title test's way into the copy, with the command in $2
    *) echo "usage: tests/fresh-machine/run.sh [--all]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=STACKSWAP_CACHE,XDG_CACHE_HOME,HOME "$0" "$@"
fi
if [ "${STACKSWAP_FRESH_MACHINE_RUN:-}" != "$$" ] && [ $mode != in-copy ]; then
    export STACKSWAP_FRESH_MACHINE_RUN=$$
    exec unshare --mount --propagation private -- "$0" "$@"
fi

cache="${STACKSWAP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/stackswap}/fresh-machine"
tarball="$cache/debian-12-minbase.tar.gz"
shared_archives="$cache/archives"
# The run's own package cache, its packages linked to the shared one's: apt in the copy locks
# the cache's folder, and two runs at once (two checkouts' suites) would fail on each other's lock.
archives="$cache/archives-of-run-$STACKSWAP_FRESH_MACHINE_RUN"
work="$top/build/fresh-machine"
root="$work/root"
logs="$work/logs"
title_test="$top/build/tests/fresh-machine/fresh_machine_title"

# Runs a command in the copy as user (root or player), in a namespace of its own whose every
# process ends with it, through a login shell with no LANG, as on a minimal Debian, whose locale
# is then POSIX. The X server's socket is there for a DISPLAY of this machine.
in_copy() { # user command
    local user="$1" command="$2" home=/home/player
    [ "$user" = root ] && home=/root
    unshare --mount --uts --pid --fork --kill-child --mount-proc="$root/proc" \
        bash -euc '
            root=$1 top=$2 archives=$3 user=$4 home=$5 command=$6
            hostname fresh-debian
            mount --rbind /dev "$root/dev"
            mount --bind "$archives" "$root/var/cache/apt/archives"
            mount --bind "$top" "$root/srv/checkout"
            mount -o remount,bind,ro "$root/srv/checkout"
            [ -d /tmp/.X11-unix ] && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
            exec chroot "$root" runuser -u "$user" -- env -i HOME="$home" USER="$user" \
                LOGNAME="$user" DISPLAY="${DISPLAY:-}" \
                PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games \
                bash --login -c "cd && $command"' \
        in-copy "$root" "$top" "$archives" "$user" "$home" "$command"
}
if [ $mode = in-copy ]; then
    in_copy player "$2"
    exit
fi

mkdir -p "$shared_archives/partial" "$archives/partial" "$logs"
rm -f "$logs"/*.log
# What the run fetched goes into the shared cache at its end, however it ends; a run's own cache
# left by a machine that stopped goes after a day.
clean_up() {
    cp --link --no-clobber "$archives"/*.deb "$shared_archives/" 2>/dev/null || true
    rm -rf "$archives"
    [ $mode != all ] || rm -rf --one-file-system "$root"
}
trap clean_up EXIT
find "$cache" -maxdepth 1 -name 'archives-of-run-*' -mmin +1440 -exec rm -rf {} + 2>/dev/null || true

step_started=$SECONDS
step() { step_started=$SECONDS; current="$*"; echo "== fresh machine: $*"; }
done_step() { echo "   done in $((SECONDS - step_started)) s"; }
# The step that failed, and the line of its log that says why: the first error that a tool
# reported (CMake, apt and dpkg, the compiler), else the title test's failure, else the last line.
fail() { # log
    local log="$1" why="" pattern
    for pattern in 'Could NOT find' 'CMake Error' '^E: |Unmet|dpkg: error|dpkg-checkbuilddeps' \
        'error:|fatal:'; do
        why=$(grep -m1 -E "$pattern" "$log" || true)
        [ -z "$why" ] || break
    done
    [ -n "$why" ] || why=$(grep -m1 -A1 ': Failure$' "$log" | tail -n 1 || true)
    [ -n "$why" ] || why=$(tail -n 1 "$log")
    echo "fresh machine: the step \"$current\" failed after $((SECONDS - step_started)) s: $why" >&2
    echo "   (its log: $log; its last lines follow)" >&2
    tail -n 25 "$log" | sed 's/^/   | /' >&2
    exit 1
}

# Links, not copies, and only where this machine's cache is on the same file system.
cp --link --no-clobber "$shared_archives"/*.deb "$archives/" 2>/dev/null || true
cp --link --no-clobber /var/cache/apt/archives/*.deb "$archives/" 2>/dev/null || true

# ---- the cached root ----
make_root() {
    local new="$cache/new-root"
    rm -rf --one-file-system "$new"
    mkdir -p "$new"
    debootstrap --variant=minbase --include=git,sudo,ca-certificates --cache-dir="$archives" \
        bookworm "$new" http://deb.debian.org/debian
    # What Debian's installer leaves: the updates and security archives, a host name it resolves.
    cat >"$new/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
    echo fresh-debian >"$new/etc/hostname"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\tfresh-debian\n' >"$new/etc/hosts"
    chroot "$new" useradd --create-home --shell /bin/bash --groups sudo player
    echo 'player ALL=(ALL) NOPASSWD:ALL' >"$new/etc/sudoers.d/player"
    chmod 0440 "$new/etc/sudoers.d/player"
    # Speed only, as Debian's clean-build tools do: dpkg need not sync every file of a copy that
    # is thrown away.
    echo force-unsafe-io >"$new/etc/dpkg/dpkg.cfg.d/fresh-machine"
    rm -rf "$new"/var/cache/apt/archives/*.deb "$new"/var/lib/apt/lists/*
    tar -C "$new" -czf "$tarball.new" .
    mv "$tarball.new" "$tarball"
    rm -rf --one-file-system "$new"
}
if [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    step "a minimal Debian 12 root, for the cache (once a week)"
    command -v debootstrap >/dev/null || { echo "fresh machine: debootstrap is not installed" >&2; exit 1; }
    make_root >"$logs/root.log" 2>&1 || fail "$logs/root.log"
    done_step
fi

step "a fresh copy of the root"
rm -rf --one-file-system "$root"
mkdir -p "$root"
# For --all on disk, removed at the end (clean_up): the mounts are in the steps' own namespaces,
# never on this folder's files.
[ $mode = all ] || mount -t tmpfs -o size=8g,mode=0755 fresh-machine "$root"
tar -C "$root" -xzf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/srv/checkout" "$root/tmp/.X11-unix"
done_step

# git refuses a repository that another user owns unless the user's own settings call it safe;
# a settings file of the clone's alone says so, and the player's stay as they were.
clone="printf '[safe]\\n\\tdirectory = /srv/checkout/.git\\n' >/tmp/checkout.gitconfig &&
    GIT_CONFIG_GLOBAL=/tmp/checkout.gitconfig git clone -q /srv/checkout stackswap"

if [ $mode = all ]; then
    step "bash .ci/run as root, the clone in /root/stackswap"
    # The copy is itself the fresh machine: its suite does not make another inside it.
    in_copy root "$clone && cd stackswap && STACKSWAP_IN_FRESH_MACHINE=1 bash .ci/run" \
        >"$logs/ci.log" 2>&1 || fail "$logs/ci.log"
    done_step
    exit 0
fi

# Started by ./test.sh before its build has made the title test, which is needed from ./play.sh
# on: the steps before it need nothing of this tree's build.
wait_for_title_test() {
    [ -n "${STACKSWAP_TITLE_TEST_BUILT:-}" ] || return 0
    echo "== fresh machine: waiting for this tree's build to make the title test"
    until [ -e "$STACKSWAP_TITLE_TEST_BUILT" ]; do sleep 1; done
}
# The title test runs on this machine: it starts the X server and, in it, the command in the copy.
title_in_copy() { # name within-seconds command
    "$title_test" --gtest_brief=1 "$2" "$top/tests/fresh-machine/run.sh" --in-copy "$3" \
        >"$logs/$1.log" 2>&1
}

step "git clone, as player"
in_copy player "$clone" >"$logs/clone.log" 2>&1 || fail "$logs/clone.log"
done_step

wait_for_title_test
[ -x "$title_test" ] || { echo "fresh machine: $title_test is not built" >&2; exit 1; }

step "./play.sh: the title at 1920x1080, then out with status 0"
title_in_copy play 1500 "cd stackswap && ./play.sh" || fail "$logs/play.log"
done_step

step "./package.sh"
in_copy player "cd stackswap && ./package.sh" >"$logs/package.log" 2>&1 || fail "$logs/package.log"
done_step

step "sudo apt-get install ./dist/stackswap_*.deb"
in_copy player "cd stackswap && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./dist/stackswap_*.deb" \
    >"$logs/install.log" 2>&1 || fail "$logs/install.log"
done_step

step "the installed stackswap: the title, then out with status 0"
title_in_copy installed 120 stackswap || fail "$logs/installed.log"
done_step

step "sudo apt-get purge stackswap"
in_copy player "sudo DEBIAN_FRONTEND=noninteractive apt-get purge -y -q stackswap && ! command -v stackswap" \
    >"$logs/purge.log" 2>&1 || fail "$logs/purge.log"
done_step
echo "fresh machine: every step passed in $SECONDS s"
