#!/usr/bin/env bash
# Installs what is missing and builds the Windows zip dist/stackswap-<version>-windows-x64.zip:
# fetches the Allegro library's source through apt (a private sources list and state in
# build-windows/, the tarball checked against the .dsc), builds it as a static library with the
# patches of install/windows/patches/ (kept, like the source, in the user's cache folder,
# ~/.cache/stackswap or $STACKSWAP_CACHE, under a name made of everything it is built from, so
# every checkout on the machine shares it; build-windows/allegro links to it),
# cross-builds both programs with mingw-w64, and packs them with blocks.dat and the icon from the
# native build in build/ (install/windows/make-zip.sh, which makes the same zip every time).
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
source .ci/setup.sh

install_missing .ci/packages-game.txt .ci/packages-windows.txt

version=$(game_version)
work="$top/build-windows"
toolchain="$top/install/windows/toolchain-x86_64-w64-mingw32.cmake"
# A dependency built from its source, as an installed package is: shared by every checkout.
cache="${STACKSWAP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/stackswap}"
sources="$cache/allegro-source"
mkdir -p "$work" "$cache" dist
started=$(date +%s)
seconds_since() { echo $(($(date +%s) - $1)); }

echo "== blocks.dat and the icon, from the native build"
# ./test.sh builds them before it starts this beside the rest of its build in the same tree.
[ "${STACKSWAP_NATIVE_BUILT:-0}" = 1 ] || build_game blocks_dat icons

# ---- the library's source: Debian's upstream tarball, through apt without the machine's lists ----
source_package=allegro4.4
tarball=allegro4.4_4.4.3.1.orig.tar.gz
fetch_source() {
    local apt="$work/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$sources"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
        >"$apt/sources.list"
    touch "$apt/status"
    local options=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
                   -o Dir::State::Lists="$apt/lists" -o Dir::State::status="$apt/status"
                   -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
    apt-get "${options[@]}" -qq update
    # The archive's signed index gives the .dsc's hash, the .dsc the tarball's; only those two are
    # fetched (the Debian part is not needed, and may be missing from the archive).
    local uris uri name hash
    uris=$(apt-get "${options[@]}" -qq source --print-uris "$source_package")
    while read -r uri name _ hash; do
        case "$name" in
            *.dsc | "$tarball") ;;
            *) continue ;;
        esac
        uri=${uri//\'/}
        /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$uri" "$sources/$name" "$hash" >/dev/null
    done <<<"$(grep -E "^'" <<<"$uris")"
    dsc=$(ls "$sources"/*.dsc)
}
check_tarball() {
    local want
    want=$(awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on && $3 == "'"$tarball"'" {print $1}' "$dsc")
    [ -n "$want" ] && echo "$want  $sources/$tarball" | sha256sum --check --status
}

dsc=$(ls "$sources"/*.dsc 2>/dev/null || true)
if [ -z "$dsc" ] || ! check_tarball; then
    echo "== fetching the library's source"
    rm -rf "$sources"
    fetch_source
    if ! check_tarball; then
        echo "package-windows.sh: $tarball does not match the SHA-256 in $(basename "$dsc")." >&2
        exit 1
    fi
fi

# ---- the library: static, with the patch set, rebuilt only when something it is made of changed ----
library_options=(-DCMAKE_BUILD_TYPE=Release -DSHARED=OFF -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF
                 -DWANT_TESTS=OFF -DWANT_DOCS=OFF -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF
                 -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF)
patches=()
while IFS= read -r -d '' p; do patches+=("$p"); done < <(find install/windows/patches -name '*.patch' -print0 | LC_ALL=C sort -z)
made_of=$( (sha256sum "$sources/$tarball" "$toolchain" "${patches[@]}" | cut -d' ' -f1
            echo "${library_options[*]}" "${patches[*]##*/}") | sha256sum | cut -d' ' -f1)
library="$cache/allegro-windows-$made_of"
if [ "$(cat "$library/made-of" 2>/dev/null)" != "$made_of" ]; then
    echo "== building the library with ${#patches[@]} patches"
    library_started=$(date +%s)
    # Installed beside its place and moved there whole: another checkout may be building it.
    partial="$library.partial-$$"
    rm -rf "$work/allegro-source" "$work/allegro-build" "$partial"
    mkdir -p "$work/allegro-source"
    tar -xzf "$sources/$tarball" -C "$work/allegro-source"
    for p in "${patches[@]}"; do
        echo "   $(basename "$p"): $(head -n 1 "$p" | sed 's/^# *//')"
        patch -d "$work/allegro-source/allegro-4.4.3.1" -p1 --batch --forward --quiet <"$p"
    done
    cmake -S "$work/allegro-source/allegro-4.4.3.1" -B "$work/allegro-build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$library" \
        "${library_options[@]}" -Wno-dev >"$work/allegro-configure.log"
    cmake --build "$work/allegro-build" -j"$(nproc)" >"$work/allegro-build.log" 2>&1 ||
        { tail -n 40 "$work/allegro-build.log" >&2; exit 1; }
    cmake --install "$work/allegro-build" --prefix "$partial" >/dev/null
    cp "$work/allegro-source/allegro-4.4.3.1/docs/txt/license.txt" "$partial/license.txt"
    # The library installs no pkg-config file on Windows; the game's build finds it through this.
    mkdir -p "$partial/lib/pkgconfig"
    cat >"$partial/lib/pkgconfig/allegro.pc" <<PC
prefix=$library
Name: allegro
Description: Allegro game programming library, static, for 64-bit Windows
Version: 4.4.3
Cflags: -I\${prefix}/include -DALLEGRO_STATICLINK
Libs: -L\${prefix}/lib -lalleg -ldinput -lddraw -ldxguid -ldsound -lwinmm -lole32 -lgdi32 -lcomdlg32 -luser32 -lkernel32
PC
    echo "$made_of" >"$partial/made-of"
    if [ -e "$library" ]; then rm -rf "$partial"; else mv "$partial" "$library"; fi
    echo "   library built in $(seconds_since "$library_started") s"
else
    echo "== the library of an earlier run ($library) is up to date"
fi
ln -sfn "$library" "$work/allegro"

# ---- the two programs ----
echo "== cross-building the programs"
game="$work/game"
# The game's build keeps the library's place from pkg-config in its cache: a library built anew
# (another patch set) needs a fresh configure, or the programs stay linked with the old one.
fresh=()
[ "$(cat "$game/allegro-made-of" 2>/dev/null)" = "$made_of" ] || fresh=(--fresh)
cmake "${fresh[@]}" -S . -B "$game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSTACKSWAP_ASSETS=OFF -DSTACKSWAP_TESTS=OFF -DCMAKE_PREFIX_PATH="$library" \
    -DCMAKE_FIND_ROOT_PATH="$library" -DZLIB_USE_STATIC_LIBS=ON \
    -DSTACKSWAP_WINDOWS_ICON="$top/build/install/icons/stackswap.ico" >/dev/null
cmake --build "$game" -j"$(nproc)" --target stackswap stackswap-solid
echo "$made_of" >"$game/allegro-made-of"

# ---- the zip: the same bytes from the same sources (install/windows/make-zip.sh) ----
zip_file="dist/stackswap-$version-windows-x64.zip"
install/windows/make-zip.sh "$game" "$library" "$work/zip" "$zip_file"
echo "Built $zip_file ($(stat -c %s "$zip_file") bytes) in $(seconds_since "$started") s"
