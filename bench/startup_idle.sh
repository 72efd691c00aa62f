#!/bin/sh
# An idle qvl over 10 seconds: CPU ticks and wake-ups (context switches)
# of QVL.EXE, and the resident memory of QVL.EXE and of the launcher.  qvl
# runs in a private tmux server that only this script ends.
# Usage: bench/startup_idle.sh [BUILD_DIR] [SECONDS]  (or BIN=the bin directory)
set -eu
build=${1:-build}
secs=${2:-10}
. "$(dirname "$0")/lib.sh"
bench_tmux_setup "$build"
tmux -L "$sock" -f /dev/null new-session -d -s b -x 80 -y 25 \
  "cd '$tmp/work' && env LANG=C.UTF-8 HOME='$tmp/home' QVEL_HOME='$tmp/cfg' QVEL_RUNTIME='$tmp/run' '$bin/qvl'"
launcher=$(tmux -L "$sock" display-message -p -t b '#{pane_pid}')
sleep 1.5
exe=$(pgrep -P "$launcher" | head -n 1)
[ -n "$exe" ] || { echo "QVL.EXE did not start"; exit 1; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Wake-ups are the voluntary switches (the program sleeping and waking);
# preemptions by a busy machine are counted apart.
wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
preempted() { awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
rss() { awk '/VmRSS/ { print $2 }' "/proc/$1/status"; }
t0=$(ticks "$exe"); w0=$(wakes "$exe"); p0=$(preempted "$exe")
sleep "$secs"
t1=$(ticks "$exe"); w1=$(wakes "$exe"); p1=$(preempted "$exe")
echo "idle ${secs} s: QVL.EXE $((t1 - t0)) CPU ticks, $((w1 - w0)) wake-ups ($((p1 - p0)) preemptions; goal: at most one wake-up per clock second, <= $((secs + 1)))"
echo "resident: QVL.EXE $(rss "$exe") kB, launcher $(rss "$launcher") kB"
