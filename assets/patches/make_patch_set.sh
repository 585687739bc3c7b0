#!/usr/bin/env bash
# Converts a TiMidity patch configuration and packs the patches it lists into a datafile for the
# library's software synthesizer.
# usage: make_patch_set.sh TIMIDITY.cfg WORK_FOLDER OUT.dat [PAT2DAT]
set -euo pipefail
if [ $# -lt 3 ]; then
    echo "usage: $0 TIMIDITY.cfg WORK_FOLDER OUT.dat [PAT2DAT]" >&2
    exit 2
fi
converter="$(cd "$(dirname "$0")" && pwd)/convert_patch_config.sh"
pat2dat="${4:-pat2dat}"
out="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
part="${out%.dat}.part.dat" # pat2dat picks the format by the extension

mkdir -p "$2"
cd "$2"
bash "$converter" "$1" default.cfg
# pat2dat reads each patch path relative to the folder of the configuration it was given; with
# the bare name the absolute paths of the converted configuration stay as they are.
rm -f "$part"
if ! "$pat2dat" -o "$part" default.cfg >pat2dat.log 2>&1 || [ ! -s "$part" ]; then
    cat pat2dat.log >&2
    rm -f "$part"
    exit 1
fi
mv "$part" "$out"
