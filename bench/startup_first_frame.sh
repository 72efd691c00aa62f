#!/bin/sh
# Whole-process start of qvl to its first complete frame, on an empty
# directory: qvl runs N times in a private tmux pane (a terminal that
# answers the console's probe) with QVEL_MAX_PASSES=1, so each run is the
# launcher, QVL.EXE's first start, the first frame flushed, one loop pass
# and the shutdown: an upper bound of the time to the first frame.  The
# cost of starting /bin/true the same way is printed beside it.
# Usage: bench/startup_first_frame.sh [BUILD_DIR] [N]  (or BIN=the bin directory)
set -eu
build=${1:-build}
n=${2:-50}
. "$(dirname "$0")/lib.sh"
bench_tmux_setup "$build"
cat > "$tmp/loop.sh" <<LOOP
cd '$tmp/work'
export LANG=C.UTF-8 HOME='$tmp/home' QVEL_HOME='$tmp/cfg' QVEL_RUNTIME='$tmp/run' QVEL_MAX_PASSES=1
time_of() {
  s=\$(date +%s%N); i=0
  while [ \$i -lt $n ]; do "\$@" >/dev/tty 2>&1; i=\$((i + 1)); done
  e=\$(date +%s%N)
  echo "\$1 \$(( (e - s) / $n / 1000 ))" >> '$tmp/out'
}
time_of '$bin/qvl'
time_of /bin/true
echo done >> '$tmp/out'
LOOP
tmux -L "$sock" -f /dev/null new-session -d -s b -x 80 -y 25 "sh '$tmp/loop.sh'; sleep 5"
while ! grep -q done "$tmp/out" 2>/dev/null; do sleep 0.2; done
awk '$1 ~ /qvl$/ { q = $2 } $1 == "/bin/true" { t = $2 }
     END { printf "qvl start to first frame (whole run): %.2f ms; /bin/true: %.2f ms\n", q / 1000, t / 1000 }' "$tmp/out"
