#!/usr/bin/env bash
# tests/fuzz/run.sh SECONDS: builds the fuzz targets with clang in build-fuzz/, makes their seed
# corpora from the game's own files in build/ (blocks.dat, stackswap-seal), and runs each target
# for SECONDS. Fails when a target finds a fault; its input is kept in build-fuzz/findings/.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$top"
seconds="${1:-30}"
fuzz="$top/build-fuzz"

CC=clang CXX=clang++ cmake -S . -B "$fuzz" -DSTACKSWAP_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$fuzz" -j"$(nproc)"

# Seeds: made afresh each run; what the fuzzer found before stays in corpus/.
seeds="$fuzz/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/datafile_seal_fuzz" "$seeds/scores_fuzz" "$fuzz/corpus/datafile_seal_fuzz" \
         "$fuzz/corpus/scores_fuzz" "$fuzz/findings"
d="$seeds/datafile_seal_fuzz"
cp build/blocks.dat "$d/whole.dat"
head -c 2000 build/blocks.dat >"$d/cut.dat"
{ cat build/blocks.dat; printf 'tail'; } >"$d/appended.dat"
cp build/blocks.dat "$d/flipped.dat"
printf '\377' | dd of="$d/flipped.dat" bs=1 seek=1000 conv=notrunc status=none
# Small sealed files, so that the fuzzer starts from inputs the gate takes.
: >"$d/sealed-empty.dat"
printf 'slh!ALL.' >"$d/sealed-short.dat"
for f in "$d"/sealed-*.dat; do build/stackswap-seal "$f" >/dev/null; done

s="$seeds/scores_fuzz"
for i in $(seq 10); do printf 'Quorvandel\n0\n'; done >"$s/default"
for i in $(seq 10); do printf 'Ann\r\n%d\r\n' "$((i * 1000))"; done >"$s/crlf"
printf '%s\n12\n' "$(head -c 40 /dev/zero | tr '\0' W)" >"$s/long-line"
printf 'Z\303\251d\n7\n\377\376\n-5\n' >"$s/high-bytes"

# Leaks the library makes once at start-up are not the targets' leaks.
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1"
export STACKSWAP_BLOCKS_DAT="$top/build/blocks.dat"
# Every input is written to a file, and a save syncs it: keep those files in memory.
[ -w /dev/shm ] && export TMPDIR=/dev/shm
# The targets run side by side, one a core; their results are read once both have ended.
pids=()
for target in datafile_seal_fuzz scores_fuzz; do
    echo "== fuzzing $target for $seconds s"
    # The time limit of one input is wall time: at the lowest priority beside the whole-program
    # tests the whole blocks.dat took over 10 s, so only a minute means a hang.
    "$fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$fuzz/findings/$target-" \
        "$fuzz/corpus/$target" "$seeds/$target" >"$fuzz/$target.log" 2>&1 &
    pids+=($!)
done
failed=0
i=0
for target in datafile_seal_fuzz scores_fuzz; do
    log="$fuzz/$target.log"
    if wait "${pids[$i]}"; then
        result="nothing found"
    else
        result="FOUND A FAULT (see $log and $fuzz/findings/)"
        failed=1
    fi
    i=$((i + 1))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "$target: ${runs:-?} executions in $seconds s, $result"
    grep -h "datafile fuzz:" "$log" | tail -1 || true
done
exit "$failed"
