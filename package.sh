#!/usr/bin/env bash
# Installs what is missing and builds the Debian package dist/stackswap_<version>_<arch>.deb with
# debhelper, from a copy of the sources in build-package/; then shows lintian's findings.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
source .ci/setup.sh

install_missing .ci/packages-game.txt .ci/packages-package.txt

version=$(game_version)
logged=$(dpkg-parsechangelog -S Version)
if [ "$version" != "$logged" ]; then
    echo "package.sh: the game is at version $version but debian/changelog at $logged; add a changelog entry for $version." >&2
    exit 1
fi
arch=$(dpkg --print-architecture)

# dpkg-buildpackage writes beside the source folder, so the copy keeps the checkout clean.
work="$top/build-package"
rm -rf "$work"
mkdir -p "$work/stackswap-$version" dist
tar -c --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./dist . |
    tar -x -C "$work/stackswap-$version"
(cd "$work/stackswap-$version" &&
    DEB_BUILD_OPTIONS="parallel=2 nocheck noddebs" dpkg-buildpackage -b -uc -us)
deb="dist/stackswap_${version}_${arch}.deb"
mv "$work/stackswap_${version}_${arch}.deb" "$deb"

echo "== lintian"
lintian --fail-on error --info "$deb"
echo "Built $deb"
