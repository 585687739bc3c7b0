#!/usr/bin/env bash
# Installs what is missing, builds, runs the benchmarks and prints each figure beside its target.
# Takes about four minutes: the processor use of the real program is read over 20 s per stage
# (the match also full screen on 1920x1080, 3840x2160 and 1366x768 desktops), and the pace of its
# frames over 10 s of a match of each program, and full screen at 1366x768 and 1920x1080.
# ./bench.sh --quick leaves out the real program (start-up time, processor use, frame pacing).
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
cd "$top"
source .ci/setup.sh
with_tests=ON

install_missing .ci/packages-game.txt .ci/packages-test.txt
build_game

out="$top/build/bench-results"
mkdir -p "$out"
run() { # program csv-name [arguments]
    local program="$1" name="$2"
    shift 2
    echo "== $program"
    "build/bench/$program" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@"
}
run bench_translucent translucent
run bench_solid solid
if [ "${1:-}" != "--quick" ]; then
    run bench_process process
fi

# One figure from a JSON result file (one field per line): the named field of the first run
# whose name starts with the given prefix and that did not fail.
figure() { # file benchmark-name-prefix field
    [ -f "$out/$1.json" ] || return 0
    awk -v want="$2" -v field="$3" '
        /"name":/ { split($0, part, "\""); name = part[4]; value = ""; failed = 0 }
        /"error_occurred": true/ { failed = 1 }
        $1 == "\"" field "\":" { value = $2; sub(/,$/, "", value) }
        /^    }/ { if (index(name, want) == 1 && !failed && value != "") { print value; exit } }
    ' "$out/$1.json"
}
line() { # label value unit target bound [at-least]
    local label="$1" value="$2" unit="$3" target="$4"
    if [ -z "$value" ]; then
        printf '%-44s %14s   %s\n' "$label" "not measured" "$target"
        return
    fi
    local verdict=""
    if [ -n "${5:-}" ]; then
        # The bound is a ceiling, or with "at-least" a floor.
        verdict=$(awk -v v="$value" -v t="$5" -v least="${6:-}" \
            'BEGIN { ok = least == "at-least" ? v >= t : v <= t; print ok ? "meets it" : "MISSES IT" }')
    fi
    printf '%-44s %10.3f %-3s   %-18s %s\n' "$label" "$value" "$unit" "$target" "$verdict"
}
# A full-screen match's processor use over the same match's at 640x480, under its own line; with
# a bound, held to it.
ratio() { # label benchmark-name-prefix [bound]
    local scaled small
    scaled=$(figure process "$2" core_pct)
    small=$(figure process ProcessorUse/2/0 core_pct)
    if [ -z "$scaled" ] || [ -z "$small" ]; then
        return 0
    fi
    if [ -n "${3:-}" ]; then
        line "$1" "$(awk -v a="$scaled" -v b="$small" 'BEGIN { print a / b }')" x "<= $3 x" "$3"
    else
        line "$1" "$(awk -v a="$scaled" -v b="$small" 'BEGIN { print a / b }')" x "(reported)"
    fi
}
# The spread of one program's frame intervals, under its frame-pacing line.
spread() { # benchmark-name-prefix
    local median p95 p99
    median=$(figure process "$1" median_ms)
    p95=$(figure process "$1" p95_ms)
    p99=$(figure process "$1" p99_ms)
    [ -n "$median" ] || return 0
    printf '%-44s %s\n' "" "$(awk -v a="$median" -v b="$p95" -v c="$p99" \
        'BEGIN { printf "intervals: median %.1f ms, p95 %.1f ms, p99 %.1f ms", a, b, c }')"
}

echo
echo "== figures (processor time; the machine may be shared, so wall time can be longer)"
printf '%-44s %14s   %s\n' "figure" "measured" "target"
line "one logic tick, two players" "$(figure translucent OneLogicTick cpu_time)" us "<= 2 us" 2
line "one drawing pass, translucent blocks" "$(figure translucent OneDrawingPass cpu_time)" us \
    "<= 1500 us" 1500
line "one drawing pass, solid blocks" "$(figure solid OneDrawingPass cpu_time)" us "<= 1500 us" 1500
line "whole 7200-tick match without drawing" "$(figure translucent WholeMatch cpu_time)" ms \
    "(120000 ms of play)"
if [ "${1:-}" != "--quick" ]; then
    line "start-up to first title frame (median of 5)" \
        "$(figure process StartUpToFirstTitleFrame median_ms)" ms "<= 300 ms" 300
    line "processor use over 20 s, title effect" "$(figure process ProcessorUse/0/0 core_pct)" % \
        "<= 10 % of a core" 10
    line "processor use over 20 s, menu" "$(figure process ProcessorUse/1/0 core_pct)" % \
        "<= 10 % of a core" 10
    line "processor use over 20 s, two-player match" "$(figure process ProcessorUse/2/0 core_pct)" \
        % "<= 10 % of a core" 10
    line "processor use over 20 s, menu, two pads" "$(figure process ProcessorUse/1/2 core_pct)" \
        % "<= 10 % of a core" 10
    line "processor use, two-player match, two pads" "$(figure process ProcessorUse/2/2 core_pct)" \
        % "<= 10 % of a core" 10
    line "processor use, match full screen 1920x1080" "$(figure process ProcessorUseFullScreen/0 core_pct)" \
        % "<= 10 % of a core" 10
    ratio "  against the match at 640x480" ProcessorUseFullScreen/0 1.5
    line "processor use, match full screen 3840x2160" "$(figure process ProcessorUseFullScreen/1 core_pct)" \
        % "<= 10 % of a core" 10
    ratio "  against the match at 640x480" ProcessorUseFullScreen/1
    line "processor use, match full screen 1366x768" "$(figure process ProcessorUseFullScreen/2 core_pct)" \
        % "<= 10 % of a core" 10
    ratio "  against the match at 640x480" ProcessorUseFullScreen/2 1.5
    line "frames 16.67 +- 2 ms apart, stackswap" "$(figure process FramePacing/0/0 within_pct)" % \
        ">= 90 % of them" 90 at-least
    spread FramePacing/0/0
    line "frames 16.67 +- 2 ms apart, stackswap-solid" \
        "$(figure process FramePacing/1/0 within_pct)" % ">= 90 % of them" 90 at-least
    spread FramePacing/1/0
    # Full screen only the rows that changed are sent, so a frame that changed none sends nothing:
    # the intervals are whole numbers of frames.
    line "frames on the 60 Hz grid (+- 2 ms), 1366x768" \
        "$(figure process FramePacing/0/1 on_grid_pct)" % ">= 90 % of them" 90 at-least
    spread FramePacing/0/1
    line "frames on the 60 Hz grid (+- 2 ms), 1920x1080" \
        "$(figure process FramePacing/0/2 on_grid_pct)" % ">= 90 % of them" 90 at-least
    spread FramePacing/0/2
fi
