#!/usr/bin/env bash
# The patch configuration converter against a small TiMidity configuration with every kind of
# line it meets in freepats.cfg.
# usage: convert_patch_config_test.sh CONVERTER
set -uo pipefail
converter="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

expect_line() { # file, exact line, what it shows
    if ! grep -qxF -- "$2" "$1"; then
        echo "FAIL: $3: no line '$2'"
        failures=$((failures + 1))
    fi
}
expect_no_match() { # file, extended regex, what it shows
    if grep -qE -- "$2" "$1"; then
        echo "FAIL: $3: found $(grep -E -- "$2" "$1" | head -1)"
        failures=$((failures + 1))
    fi
}

mkdir -p "$work/pats/Tone" "$work/pats/Drum" "$work/pats/Other"
touch "$work/pats/Tone/piano.pat" "$work/pats/Tone/organ.pat" "$work/pats/Tone/bass.pat" \
    "$work/pats/Tone/helicopter.pat" "$work/pats/Drum/kick.pat" "$work/pats/Drum/snare.pat" \
    "$work/pats/Other/alien.pat"
cat >"$work/timidity.cfg" <<CFG
dir $work/pats

# a comment
drumset 0

 35	Drum/kick.pat amp=100
 38	Drum/snare
bank 0
 0	Tone/piano.pat amp=120 pan=center
 16	Tone/organ.pat
 33	Tone/bass.pat
 125	Tone/helicopter.pat
bank 1
 0	Other/alien.pat
drumset 1
 35	Other/alien.pat
CFG

if ! bash "$converter" "$work/timidity.cfg" "$work/out.cfg"; then
    echo "FAIL: the converter refused a valid configuration"
    exit 1
fi
out="$work/out.cfg"
p="$work/pats"

# Program k of the configuration is instrument k + 1 for the library.
expect_line "$out" "1 $p/Tone/piano.pat" "program 0 becomes instrument 1"
expect_line "$out" "17 $p/Tone/organ.pat" "program 16 becomes instrument 17"
expect_line "$out" "34 $p/Tone/bass.pat" "program 33 becomes instrument 34"
expect_line "$out" "126 $p/Tone/helicopter.pat" "program 125 becomes instrument 126"
# Missing programs borrow from their own family of eight, the nearer lower one first.
expect_line "$out" "8 $p/Tone/piano.pat" "program 7 borrows program 0 of its family"
expect_line "$out" "33 $p/Tone/bass.pat" "program 32 borrows program 33 of its family"
expect_line "$out" "40 $p/Tone/bass.pat" "program 39 borrows program 33 of its family"
# A family with nothing of its own takes the nearest program at all.
expect_line "$out" "9 $p/Tone/piano.pat" "program 8 (empty family) takes the nearest, 0"
expect_line "$out" "16 $p/Tone/organ.pat" "program 15 (empty family) takes the nearest, 16"
melodic=$(sed -n '/begin_multipatch/q;p' "$out" | grep -cE '^[0-9]+ ')
[ "$melodic" -eq 128 ] || { echo "FAIL: $melodic instruments, not 128"; failures=$((failures + 1)); }

# The drums: one block for instrument 129, keyed by the note, file names completed.
block=$(sed -n '/^129 begin_multipatch$/,/^end_multipatch$/p' "$out")
[ "$(printf '%s\n' "$block" | head -1)" = "129 begin_multipatch" ] ||
    { echo "FAIL: no drum block"; failures=$((failures + 1)); }
printf '%s\n' "$block" >"$work/block"
expect_line "$work/block" "35 $p/Drum/kick.pat" "kick on note 35 in the drum block"
expect_line "$work/block" "38 $p/Drum/snare.pat" "snare on note 38, .pat added"
[ "$(grep -c 'begin_multipatch' "$out")" -eq 1 ] ||
    { echo "FAIL: more than one drum block"; failures=$((failures + 1)); }

expect_no_match "$out" "alien" "other banks and kits are left out"
expect_no_match "$out" "amp=|pan=" "options are dropped"

# A configuration naming a patch that is not there is refused, and no output is left.
printf "bank 0\n 1\tTone/missing.pat\n" >>"$work/timidity.cfg"
rm -f "$out"
if bash "$converter" "$work/timidity.cfg" "$out" 2>/dev/null; then
    echo "FAIL: a missing patch file was accepted"
    failures=$((failures + 1))
fi
[ ! -e "$out" ] || { echo "FAIL: output left after a refusal"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "all converter cases pass"
exit $((failures > 0))
