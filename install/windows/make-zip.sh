#!/usr/bin/env bash
# Packs the zip from a cross build: make-zip.sh GAME_BUILD LIBRARY WORK ZIP, run from the top of
# the source tree (package-windows.sh runs it; so does the Windows stage, twice, to compare).
# GAME_BUILD holds the two linked .exe, LIBRARY the built library (for its licence), WORK is
# emptied and used to stage the folder, ZIP is written. The same inputs give the same bytes,
# wherever and whenever this runs: the time stamps (PE and zip) are SOURCE_DATE_EPOCH, the last
# commit's time by default, the entries sorted and their modes fixed.
set -euo pipefail
game=$1 library=$2 work=$3 zip_file=$4
version=$(sed -n 's/^project(StackSwap VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    # Outside a git checkout: 1980-01-01, the earliest time a zip entry can hold.
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH
# A zip entry's time is local time: the same for every builder only in one zone.
export TZ=UTC

name="stackswap-$version"
stage="$work/$name"
rm -rf "$work"
mkdir -p "$stage"
# strip writes the PE time stamp, from SOURCE_DATE_EPOCH when set.
for program in stackswap stackswap-solid; do
    x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$game/$program.exe"
done
cp build/blocks.dat "$stage/"
cp install/windows/allegro.cfg "$stage/"
sed "s/@VERSION@/$version/g" install/windows/README.txt.in >"$stage/README.txt"
cp LICENSE "$stage/LICENSE.txt"
# Each licence as its holder words it: the fonts' from the game's own copyright file, the
# library's from its source, the compiler runtime's and zlib's from their Debian packages.
{
    cat install/windows/THIRD-PARTY.txt
    echo; echo "==== The typefaces: Bitstream Vera licence (DejaVu Sans Bold) and SIL Open Font License 1.1 (Bebas Neue)"
    echo; sed -n '/^License: Bitstream-Vera/,$p' debian/copyright
    echo; echo "==== The Allegro library 4.4.3.1 (docs/txt/license.txt of its source)"
    echo; cat "$library/license.txt"
    echo; echo "==== zlib (Debian package libz-mingw-w64-dev)"
    echo; cat /usr/share/doc/libz-mingw-w64-dev/copyright
    echo; echo "==== The mingw-w64 runtime (Debian package mingw-w64-x86-64-dev)"
    echo; cat /usr/share/doc/mingw-w64-x86-64-dev/copyright
} >"$stage/THIRD-PARTY.txt"
# Windows' own editors expect CR LF.
for text in README.txt LICENSE.txt THIRD-PARTY.txt allegro.cfg; do
    sed -i 's/\r$//; s/$/\r/' "$stage/$text"
done

# Modes and times of their own, not the umask's and the clock's; the folder first, then its
# files in byte order, not in the order the file system lists them; no extra fields (owner,
# further time stamps).
chmod 755 "$stage"
find "$stage" -type f -exec chmod 644 {} +
find "$stage" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
zip_path=$(realpath -m "$zip_file")
rm -f "$zip_path"
(cd "$work" && { echo "$name/"; find "$name" -type f | LC_ALL=C sort; } | zip -q -X -@ "$zip_path")
