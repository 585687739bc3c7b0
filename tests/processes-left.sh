#!/usr/bin/env bash
# Whether a run left processes behind: every process started by a run carries the run's
# STACKSWAP_RUN_ID in its environment (./test.sh sets it), whatever process group or session it
# moved to. Waits up to 30 s for them to end (a test's own sweep may still be at work), then lists
# those left (with ps), ends them, and fails. This script and the processes it was started from
# are left out.
# Usage: tests/processes-left.sh  (with STACKSWAP_RUN_ID set)
set -uo pipefail
run=${STACKSWAP_RUN_ID:?"set by ./test.sh for its run"}

# The parent of process $1, from its stat line (whose second field, the name, may hold spaces).
parent_of() {
    local line rest
    read -r line 2>/dev/null </proc/"$1"/stat || return 1
    rest=${line##*) }
    read -r _ parent _ <<<"$rest"
}

# This script and its ancestors, which carry the run's mark as well.
ours=" "
pid=$$
while [ "$pid" -gt 1 ]; do
    ours+="$pid "
    parent_of "$pid" || break
    pid=$parent
done

# The run's processes but ours and their children (the command substitutions of this script),
# read with the shell's own builtins so that looking starts nothing.
left_by_run() {
    local entry proc pid
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [[ $ours == *" $pid "* ]] && continue
        parent_of "$pid" || continue
        [ "$parent" = $$ ] && continue
        while IFS= read -r -d '' entry; do
            if [ "$entry" = "STACKSWAP_RUN_ID=$run" ]; then
                echo "$pid"
                break
            fi
        done 2>/dev/null <"$proc/environ"
    done
}

left=$(left_by_run)
until=$((SECONDS + 30))
while [ -n "$left" ] && [ $SECONDS -lt $until ]; do
    sleep 0.2
    left=$(left_by_run)
done
if [ -z "$left" ]; then
    echo "no process of the run is left"
    exit 0
fi
echo "processes of the run left behind:"
# shellcheck disable=SC2086 # one pid a word
ps -o pid,ppid,pgid,sid,etime,args -p "$(echo $left | tr ' ' ',')"
# shellcheck disable=SC2086
kill -KILL $left 2>/dev/null
exit 1
