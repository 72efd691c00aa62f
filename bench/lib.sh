# Sourced by the benchmark scripts (not run on its own): the set-up they
# share.  bench_dir is the directory of these scripts.
bench_dir=$(cd "$(dirname "$0")" && pwd)

# For a script timing qvl on a pseudo-terminal (bench/pty_harness.py):
# BIN and RUNS with their defaults and a private WORK directory removed on
# exit.  $1 names the script in its messages; without python3 it ends.
bench_pty_setup() {
  BIN=${BIN:-build/bin}
  RUNS=${RUNS:-15}
  command -v python3 >/dev/null 2>&1 || { echo "$1: python3 is needed" >&2; exit 0; }
  [ -x "$BIN/qvl" ] || { echo "$1: $BIN/qvl not built" >&2; exit 1; }
  work=$(mktemp -d /tmp/qvl-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT INT TERM
}

# Runs the Python program on standard input with the harness importable.
bench_python() {
  BIN=$BIN RUNS=$RUNS WORK=$work PYTHONPATH=$bench_dir PYTHONDONTWRITEBYTECODE=1 python3 -
}

# For a script running qvl in a private tmux server: bin (absolute, from
# BIN or $1/bin), a temp directory tmp with work, home, cfg and run (0700)
# below it, and the server's socket name sock; both ended on exit.
bench_tmux_setup() {
  bin=$(cd "${BIN:-$1/bin}" && pwd)
  tmp=$(mktemp -d)
  sock="qvl-bench-$$"
  trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/work" "$tmp/home" "$tmp/cfg" "$tmp/run"
  chmod 700 "$tmp/run"
}
