#!/usr/bin/env bash
# Rewrites a TiMidity patch configuration (Debian's freepats.cfg) in the dialect that the
# library's pat2dat reads: melodic programs numbered 1 to 128 instead of 0 to 127, and the
# drum kit as one "129 begin_multipatch" block keyed by note. Paths become absolute, and the
# options pat2dat does not know (amp=, pan=, ...) are dropped.
# Programs the set lacks borrow the nearest patch of their own family of eight (all guitars,
# all basses, ...), so that no instrument a tune asks for falls silent.
#
# usage: convert_patch_config.sh TIMIDITY.cfg OUT.cfg
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 TIMIDITY.cfg OUT.cfg" >&2
    exit 2
fi
in="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
out="$2"

dir="$(dirname "$in")"
section=""           # "bank" or "drumset" while inside bank 0 or drumset 0
declare -a melodic   # program 0..127 -> absolute .pat path
declare -a drums     # note 0..127 -> absolute .pat path

absolute() {
    local name="$1"
    [[ "$name" == *.pat ]] || name="$name.pat"
    [[ "$name" == /* ]] || name="$dir/$name"
    printf '%s' "$name"
}

while read -r first second _ || [ -n "$first" ]; do
    case "$first" in
        "" | \#*) ;;
        dir) dir="$second" ;;
        bank) [ "$second" = 0 ] && section=bank || section="" ;;
        drumset) [ "$second" = 0 ] && section=drumset || section="" ;;
        *)
            [[ "$first" =~ ^[0-9]+$ ]] || continue
            [ -n "$second" ] && [ "$first" -le 127 ] || continue
            case "$section" in
                bank) melodic[first]="$(absolute "$second")" ;;
                drumset) drums[first]="$(absolute "$second")" ;;
            esac
            ;;
    esac
done <"$in"

if [ ${#melodic[@]} -eq 0 ]; then
    echo "$0: no melodic patches found in $in" >&2
    exit 1
fi

for p in "${melodic[@]}" "${drums[@]}"; do
    if [ ! -r "$p" ]; then
        echo "$0: patch file missing: $p" >&2
        exit 1
    fi
done

# The nearest program of the same family that the set has, lower ones first; else the
# nearest program at all.
stand_in() {
    local program=$1 family=$(($1 / 8 * 8)) d
    for ((d = 1; d < 8; d++)); do
        local lower=$((program - d)) higher=$((program + d))
        if [ $lower -ge $family ] && [ -n "${melodic[lower]:-}" ]; then echo $lower; return; fi
        if [ $higher -lt $((family + 8)) ] && [ -n "${melodic[higher]:-}" ]; then echo $higher; return; fi
    done
    for ((d = 1; d < 128; d++)); do
        local lower=$((program - d)) higher=$((program + d))
        if [ $lower -ge 0 ] && [ -n "${melodic[lower]:-}" ]; then echo $lower; return; fi
        if [ $higher -lt 128 ] && [ -n "${melodic[higher]:-}" ]; then echo $higher; return; fi
    done
}

{
    echo "# Made by the build from $in; do not edit."
    for ((program = 0; program < 128; program++)); do
        source_program=$program
        [ -n "${melodic[program]:-}" ] || source_program=$(stand_in $program)
        echo "$((program + 1)) ${melodic[source_program]}"
    done
    echo
    echo "129 begin_multipatch"
    for ((note = 0; note < 128; note++)); do
        [ -n "${drums[note]:-}" ] && echo "$note ${drums[note]}"
    done
    echo "end_multipatch"
} >"$out.tmp"
mv "$out.tmp" "$out"
