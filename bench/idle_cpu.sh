#!/usr/bin/env bash
# CPU an idle program uses while its clock runs: the demo program in a
# private tmux pane, sampled over a few seconds.  BIN: the build's bin dir.
set -u
BIN=${BIN:-build/bin}
demo="$BIN/qvl_demo_screen"
[ -x "$demo" ] || { echo "idle_cpu: $demo not built (make test builds it)"; exit 0; }
command -v tmux >/dev/null || { echo "idle_cpu: tmux missing"; exit 0; }
sock="qvl-bench-$$"
tm() { tmux -u -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null' EXIT
LANG=C.UTF-8 LC_ALL=C.UTF-8 tm new-session -d -s b -x 80 -y 25 "exec $demo" </dev/null >/dev/null 2>&1
sleep 1
pid=$(tm display-message -p -t b '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
seconds=5
t0=$(ticks); sleep $seconds; t1=$(ticks)
ms=$(( (t1 - t0) * 1000 / hz ))
echo "idle_cpu: ${ms} ms of CPU in ${seconds} s idle with the clock running (goal: next to none)"
