# Sourced by play.sh, test.sh and bench.sh: installs the missing Debian packages of the lists
# given as arguments, then configures and builds in build/.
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
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# With target names, builds only those (play.sh needs neither the tests nor the benchmarks).
build_game() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build build -j"$(nproc)" --target "$@"
    else
        cmake --build build -j"$(nproc)"
    fi
}
