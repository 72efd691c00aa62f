#!/bin/sh
# Whole-process start of qvl to its first complete frame, on fixtures made
# here: a 300-entry directory (30 of them directories), a 300-directory
# tree with and without QVEL.DIR, a 10,000-entry directory; and the
# terminal bytes of one cursor step in the tree and in the file list.
# Beside them the floor of the same harness: a shell printing 24 lines,
# run in turn with the cases.
# BIN: the build's bin directory.
# Goals: 300 entries <= 3.4 ms above the floor, tree <= 15 ms with
# QVEL.DIR and <= 60 ms without, 10,000 entries <= 45 ms, one cursor step
# <= 100 bytes.
set -eu
. "$(dirname "$0")/lib.sh"
bench_pty_setup dispatch_start

bench_python <<'EOF'
import os, statistics
from pty_harness import WORK, Run, make_tree, touch_files, write_tree_file

RUNS = int(os.environ["RUNS"])

def start_once(drive_a, marker):
    r = Run(drive_a)
    t = r.until(marker) * 1000
    r.quit()
    return t

# The floor: a shell that prints 24 lines and ends, timed to its last line.
FLOOR_ARGV = ["/bin/sh", "-c", "i=0; while [ $i -lt 24 ]; do i=$((i + 1)); echo line$i; done; sleep 1"]

def floor_once():
    r = Run(WORK + "/b", FLOOR_ARGV)
    t = r.until("line24") * 1000
    os.kill(r.pid, 9)
    os.waitpid(r.pid, 0)
    os.close(r.fd)
    return t

def step_bytes(drive_a, marker, keys_before=b""):
    r = Run(drive_a)
    r.until(marker)
    r.quiet()
    if keys_before:
        r.send(keys_before); r.quiet()
    best = None
    for _ in range(5):
        r.send(b"\x1b[B")
        n = r.read_for(0.15)
        best = n if best is None else min(best, n)
        r.quiet(0.2)
    r.quit(in_files=bool(keys_before))
    return best

os.makedirs(WORK + "/b", exist_ok=True)
touch_files(WORK + "/d300", 270)
for i in range(30):
    os.makedirs(os.path.join(WORK + "/d300", "D%02d" % i))
names = make_tree(WORK + "/tree")
make_tree(WORK + "/treefile")
write_tree_file(WORK + "/treefile", names)
touch_files(WORK + "/d10000", 10000)

cases = [
    ("300-entry directory", WORK + "/d300", "file 270", 3.4),
    ("300-directory tree, no QVEL.DIR", WORK + "/tree", " Tree301", 60),
    ("300-directory tree, QVEL.DIR", WORK + "/treefile", " Tree301", 15),
    ("10,000-entry directory", WORK + "/d10000", "file1300", 45),
]
# ONLY=text: just the cases whose name holds it (and no cursor steps).
only = os.environ.get("ONLY", "")
chosen = [c for c in cases if only in c[0]]
# Rounds of the floor and every case, one after the other, so that the
# load of the machine falls on all of them alike.
floor_times, times = [], {c[0]: [] for c in chosen}
for _ in range(RUNS):
    floor_times.append(floor_once())
    for name, d, marker, goal in chosen:
        times[name].append(start_once(d, marker))
floor = statistics.median(floor_times)
print("floor (a shell printing 24 lines):            median %6.1f ms  best %6.1f ms"
      % (floor, min(floor_times)))
for name, d, marker, goal in chosen:
    median, best = statistics.median(times[name]), min(times[name])
    if name.startswith("300-entry"): goal = floor + 3.4
    print("start to first frame, %-32s median %6.1f ms  best %6.1f ms  (%4.1f above the floor; goal <= %.1f ms)"
          % (name, median, best, median - floor, goal))
if only: raise SystemExit(0)
print("one cursor step in the tree:      %4d bytes (goal <= 100)"
      % step_bytes(WORK + "/tree", " Tree301"))
print("one cursor step in the file list: %4d bytes (goal <= 100)"
      % step_bytes(WORK + "/d300", "file 270", b"\r"))
EOF
