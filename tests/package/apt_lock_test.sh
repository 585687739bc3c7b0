#!/usr/bin/env bash
# The set-up's apt waits for dpkg's lock: while another process holds it as apt itself does (a
# POSIX fcntl lock on lock-frontend; flock takes a kind apt does not see), installing and purging
# a small package of the test's own waits for the lock, then succeeds. Needs root: status 77,
# which CTest reports as skipped, otherwise.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
source "$top/.ci/setup.sh"
[ "$(id -u)" -eq 0 ] || { echo "installs a package: run as root"; exit 77; }

# Seconds the lock is held while a step waits for it; other programs on the machine may want the
# lock too. STACKSWAP_LOCK_HOLD holds it longer, as an unattended upgrade does.
hold=${STACKSWAP_LOCK_HOLD:-6}
probe=stackswap-lock-probe
work=$(mktemp -d)
holder=""
cleanup() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
    dpkg-query -W "$probe" >/dev/null 2>&1 && apt_get purge -y -qq "$probe" >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A package that installs nothing but its own folder of documents, so no download is needed.
mkdir -p "$work/root/DEBIAN" "$work/root/usr/share/doc/$probe"
cat >"$work/root/DEBIAN/control" <<EOF
Package: $probe
Version: 1.0
Architecture: all
Maintainer: The StackSwap developers <stackswap@localhost>
Description: probe of the StackSwap tests' wait for dpkg's lock
 Installed and purged by tests/package/apt_lock_test.sh.
EOF
dpkg-deb --root-owner-group --build "$work/root" "$work/$probe.deb" >/dev/null

# Takes dpkg's frontend lock as apt does and holds it until $work/release appears, or the test
# is gone (killed by its time limit, it must not leave the lock held), or 900 s; waits (it may
# queue behind another program's apt) until it has it. Held until told, not for a fixed time: on
# a busy machine apt took longer to reach the lock than a fixed hold lasted, and the step without
# a wait then found it free.
hold_lock() {
    rm -f "$work/held" "$work/release"
    python3 -c '
import fcntl, os, sys, time
fd = os.open("/var/lib/dpkg/lock-frontend", os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[1], "w").write(str(time.time()))
parent, until = os.getppid(), time.time() + 900
while not os.path.exists(sys.argv[2]) and os.getppid() == parent and time.time() < until:
    time.sleep(0.05)
' "$work/held" "$work/release" &
    holder=$!
    local deadline=$((SECONDS + 300))
    until [ -s "$work/held" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the lock was not free within 300 s"
        kill -0 "$holder" 2>/dev/null || fail "the lock holder ended"
        sleep 0.1
    done
}

# Runs the step "$@" under a held lock: it must fail at once without the wait (so the lock is
# really held), and with the wait still be running after the lock was held $hold s more, then
# succeed once the holder lets go.
under_lock() {
    local what="$1"
    shift
    hold_lock
    if apt_lock_wait=0 "$@" >"$work/at-once.log" 2>&1; then
        fail "$what without a wait succeeded while the lock was held"
    fi
    grep -q "held by process $holder" "$work/at-once.log" ||
        fail "$what without a wait failed for another reason: $(cat "$work/at-once.log")"
    local started=$SECONDS
    "$@" >"$work/step.log" 2>&1 &
    local step=$!
    # The lock is kept this long, as another program's apt would keep it.
    sleep "$hold"
    if ! kill -0 "$step" 2>/dev/null; then
        wait "$step" || true
        fail "$what ended while the lock was still held: $(cat "$work/step.log")"
    fi
    touch "$work/release"
    wait "$holder"
    holder=""
    wait "$step" || fail "$what failed: $(cat "$work/step.log")"
    echo "$what waited and succeeded in $((SECONDS - started)) s"
}

install_probe() { apt_install "$work/$probe.deb"; }
purge_probe() { apt_get purge -y -qq "$probe"; }

under_lock "installing as the set-up installs" install_probe
dpkg-query -W -f='${Status}' "$probe" | grep -q "install ok installed" || fail "$probe not installed"
under_lock "purging" purge_probe
dpkg-query -W "$probe" >/dev/null 2>&1 && fail "$probe still known to dpkg after the purge"
echo "PASS"
