#!/bin/sh
# The round trip of a command that does nothing (`true`) typed at the
# eXecute prompt: from RETURN to the resumed screen drawn whole, handed
# over through the launcher (EMS on) and run in memory (EMS off).  The
# prompt times every command, so the run report's key wait is left out:
# the time to the report plus the time from its key to the screen.
# Goals: hand-over <= 25 ms median, in memory <= 10 ms; the resumed
# screen reaches the terminal once.  BIN: the build's bin directory.
set -eu
. "$(dirname "$0")/lib.sh"
bench_pty_setup command_roundtrip

bench_python <<'PY'
import os, statistics, time
from pty_harness import WORK, Run, Screen, touch_files

RUNS = int(os.environ["RUNS"])
FACE = "Qvelですぅ".encode()

def round_trip(pages):
    times, paints = [], []
    for _ in range(RUNS):
        r = Run(WORK + "/d3", extra_env={"QVEL_EMS_PAGES": pages})
        r.until("file   3")
        if pages == "0":
            r.until("ＥＭＳ"); r.quiet(); r.send(b"\r")
        r.quiet()
        r.send(b"x"); r.until("eXecute"); r.send(b"true"); r.until("true"); r.quiet(0.1)
        r.screen = Screen()
        t0 = time.perf_counter()
        r.send(b"\r")
        r.t0 = t0
        to_report = r.until("秒実行しました")
        r.quiet(0.05)
        r.screen = Screen()
        mark = len(r.out)
        t1 = time.perf_counter()
        r.send(b" ")
        r.t0 = t1
        to_screen = r.until("file   3")
        r.quiet(0.3)
        paints.append(r.out[mark:].count(FACE))
        times.append((to_report + to_screen) * 1000)
        r.quit()
    return statistics.median(times), min(times), max(paints)

os.makedirs(WORK + "/b", exist_ok=True)
touch_files(WORK + "/d3", 3)
for name, pages, goal in (("handed over", "64", 25), ("in memory  ", "0", 10)):
    median, best, paints = round_trip(pages)
    print("command round trip, %s: median %6.1f ms  best %6.1f ms  (goal <= %d ms), screen sent %d time(s)"
          % (name, median, best, goal, paints))
PY
