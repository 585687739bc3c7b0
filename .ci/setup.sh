# Sourced by the scripts that build or install (play.sh, test.sh, bench.sh, fuzz.sh, package.sh,
# package-windows.sh, tests/windows/run.sh, tests/under-load.sh, tests/package/apt_lock_test.sh):
# installs the missing Debian packages of the lists given as arguments, builds in build/, and
# says the game's version.
install_missing() {
    local wanted=() missing=() p
    for list in "$@"; do
        while read -r p; do
            [[ -z "$p" || "$p" == \#* ]] && continue
            wanted+=("$p")
        done < "$list"
    done
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    apt_update
    apt_install "${missing[@]}"
}

apt_install() { apt_get install -y -qq --no-install-recommends "$@"; }

# How long apt waits for dpkg's lock, in seconds: an unattended upgrade or a software centre
# holds it for minutes on ordinary machines, and failing at once stopped whole test runs.
apt_lock_wait=600

# apt-get as root (through sudo otherwise), waiting for dpkg's lock rather than failing.
apt_get() {
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo env DEBIAN_FRONTEND=noninteractive LC_ALL=C \
        apt-get -o DPkg::Lock::Timeout="$apt_lock_wait" "$@"
}

# update takes the lists' lock, which apt's timeout does not cover, so it tries again while
# another program holds that lock.
apt_update() {
    local deadline=$((SECONDS + apt_lock_wait)) out
    until out=$(apt_get update -qq 2>&1); do
        if ! grep -q "Could not get lock" <<<"$out" || [ "$SECONDS" -ge "$deadline" ]; then
            printf '%s\n' "$out" >&2
            return 1
        fi
        sleep 5
    done
    [ -z "$out" ] || printf '%s\n' "$out"
}

# New build trees use Ninja, which builds this project in less time than make's recursion; a
# tree made before keeps the generator it was made with.
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"

# Whether build_game builds the tests and benchmarks, which need the libraries of
# .ci/packages-test.txt: a script that runs them sets with_tests=ON after sourcing this. Given to
# CMake at every build, so that the tree's cached setting never carries over from another script.
with_tests=OFF

# With target names, builds only those (play.sh needs neither the tests nor the benchmarks).
build_game() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTACKSWAP_TESTS="$with_tests" >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build build -j"$(nproc)" --target "$@"
    else
        cmake --build build -j"$(nproc)"
    fi
}

# The game's version, as CMakeLists.txt's project() line gives it.
game_version() { sed -n 's/^project(StackSwap VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt; }

# Builds the targets named in build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer,
# without the asset generator, which this tree does not need.
build_sanitized() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSTACKSWAP_SANITIZE=ON \
        -DSTACKSWAP_ASSETS=OFF >/dev/null
    cmake --build build-asan -j"$(nproc)" --target "$@"
}
