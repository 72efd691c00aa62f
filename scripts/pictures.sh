#!/usr/bin/env bash
# Renders the README's pictures from the real qvl: xterm (80x25, a
# Japanese font beside a monospace one) on an X server of our own (Xvfb),
# with qvl running in tmux inside it, so that keys go in through
# `tmux send-keys` and the screen is read back through capture-pane
# before each shot.  The X server and the tmux server are the script's
# own and end with it.
# Usage: scripts/pictures.sh [BUILD_DIR] [OUT_DIR]
#   (defaults: build, docs/pictures; the build must exist: `make`).
# QVL_PICTURES_KEEP=1 keeps the work directory (fixture, logs) for a look.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-$top/docs/pictures}
qvl=$build/bin/qvl
[ -x "$qvl" ] || {
  echo "pictures: no $qvl; build first (make)" >&2
  exit 1
}
"$top/scripts/deps.sh" --install pictures
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d /tmp/qvl-pictures-XXXXXX)
xpid= termpid= held=
cleanup() {
  [ -z "$held" ] || kill -CONT "$held" 2>/dev/null || true
  tmux -S "$work/tmux.sock" kill-server 2>/dev/null || true
  for p in $termpid $xpid; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  [ -n "${QVL_PICTURES_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "pictures: $*" >&2
  exit 1
}

# --- The fixture: a small project directory and a second drive. -------
fx=$work/disk
mkdir -p "$fx"/{ドキュメント/議事録,写真/2026,音楽,プロジェクト/src,tools} "$work"/backup/{2025年度,old} \
  "$work/home" "$work/qh"
mkdir -m 700 "$work/rt"
printf 'Qvel pictures\n' >"$fx/readme.txt"
# Shift JIS with CR LF lines and the end-of-file byte, as a PC-98 editor
# wrote them, with a long line, control bytes and bytes that are no text.
{
  sed 's/$/\r/' <<'EOF' | iconv -f UTF-8 -t CP932
吾輩は猫である。名前はまだ無い。

　どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で
ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間
というものを見た。しかもあとで聞くとそれは書生という人間中で一番
獰悪な種族であったそうだ。
　この書生というのは時々我々を捕えて煮て食うという話である。しかしその当時は何という考もなかったから別段恐しいとも思わなかった。ただ彼の掌に載せられてスーと持ち上げられた時何だかフワフワした感じがあったばかりである。

半角ｶﾀｶﾅ と 全角カタカナ、ＡＢＣ と ABC	タブ	ここまで
EOF
  printf 'control: ESC \033[1m BEL \007, no text: \377\375\r\n\032'
} >"$fx/日本語.txt"
printf '#!/bin/sh\necho hello\n' >"$fx/build.sh"
printf 'all:\n\tcc -o hello hello.c\n' >"$fx/Makefile"
printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' >"$fx/hello.c"
printf 'meeting notes\n' >"$fx/ドキュメント/議事録/2026-01.txt"
head -c 180000 /dev/zero >"$fx/My Report 2026.docx"
head -c 24000 /dev/zero >"$fx/写真/2026/海.jpg"
head -c 3500000 /dev/zero >"$fx/音楽/曲.mp3"
head -c 1200 /dev/zero >"$fx/tools/QVEL.LZH"
printf 'int x;\n' >"$fx/プロジェクト/src/main.c"
# The copy: big enough that the box is up while the shot is taken.
truncate -s 1G "$fx/DISK.IMG"
find "$fx" -exec touch -h -d '2026-04-01 09:30:00' {} +

# --- The X server, the tmux server and the xterm. ---------------------
# -displayfd lets the server take a free display number itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")

# The socket lives in the work directory, so nothing is left behind; a
# tmux the script itself runs in must not take the attach for nesting.
unset TMUX
t() { tmux -S "$work/tmux.sock" "$@"; }
cat >"$work/tmux.conf" <<'EOF'
set -g status off
set -g escape-time 0
set -g default-terminal tmux-256color
set -g window-size latest
EOF
env_line="cd '$fx' && exec env HOME='$work/home' QVEL_HOME='$work/qh' QVEL_RUNTIME='$work/rt' \
QVEL_DRIVES='A=$fx;B=$work/backup' LANG=C.UTF-8 '$qvl'"
t -f "$work/tmux.conf" new-session -d -s pics -x 80 -y 25 "$env_line"

# Cells of 10x21 pixels: DejaVu Sans Mono held to 10 pixels for the
# half-width characters (its box drawing fills the cell, so frames join),
# IPAGothic at 20 pixels for the full-width ones (exactly two cells) and
# for what DejaVu lacks (half-width kana).  Ambiguous-width characters
# stay narrow, xterm's default.
xterm -title qvl-pictures -xrm 'XTerm*allowTitleOps: false' -geometry 80x25+0+0 -b 0 -bw 0 \
  -tn xterm-256color -bg black -fg '#e0e0e0' -xrm 'XTerm*cursorColor: #e0e0e0' \
  -fa 'DejaVu Sans Mono:pixelsize=17:spacing=charcell:charwidth=10,IPAGothic:pixelsize=20' \
  -fd 'IPAGothic:pixelsize=20' \
  -e tmux -S "$work/tmux.sock" attach -t pics >"$work/xterm.log" 2>&1 &
termpid=$!

# The pane's screen as text.
screen() { t capture-pane -p -t pics 2>/dev/null; }
# Runs the check COMMAND... every 50 ms until it holds (at most 20 s).
poll() {
  for _ in $(seq 400); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
shows_re() { screen | grep -qE -- "$1"; }
shows() { screen | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
# Waits until the screen matches the extended regular expression RE.
wait_re() {
  poll shows_re "$1" && return 0
  screen >&2 || true
  fail "timed out waiting for /$1/"
}
# The same for a plain TEXT.
wait_for() {
  poll shows "$1" && return 0
  screen >&2 || true
  fail "timed out waiting for \"$1\""
}
wait_gone() { poll hides "$1" || fail "\"$1\" did not go"; }
# Waits until the active tree window (the heavy frame) is the left (l) or
# the right (r) one.
wait_active() {
  for _ in $(seq 400); do
    case "$1$(screen | head -n1)" in
      l┏* | r┌*┏*) return 0 ;;
    esac
    sleep 0.05
  done
  fail "timed out waiting for the $1 pane"
}
# Waits until the file cursor (the reversed row) is on NAME.
wait_cursor() {
  local row=$'\e\\[7m(\e\\[[0-9;]*m)*[ *]'"$1"
  for _ in $(seq 400); do
    t capture-pane -e -p -t pics | grep -qE -- "$row" && return 0
    sleep 0.05
  done
  fail "timed out waiting for the cursor on $1"
}
key() { t send-keys -t pics "$@"; }
# The xterm window as a PNG, after a short settle for xterm's repaint.
shot() {
  sleep 0.5
  xwd -name qvl-pictures -silent >"$work/shot.xwd"
  # No time stamps in the file: the same screen gives the same bytes.
  convert "xwd:$work/shot.xwd" -strip -define png:exclude-chunks=date,time "$out/$1.png"
  echo "pictures: $out/$1.png"
}
# The filer: the child of the launcher that runs in the pane.
filer_pid() {
  ps -o pid= --ppid "$(t display-message -p -t pics '#{pane_pid}')" | head -n1 | tr -d ' '
}

# --- The pictures. ------------------------------------------------------
wait_for "file   7"
# The right pane onto B:, the left one into its file window, two files
# marked.
key Tab
wait_active r
key 2
wait_for "B: SASI"
key Tab
wait_active l
key Enter
wait_for "┏━ mask"
key Space
wait_for "mark   1"
key Space
wait_for "mark   2"
wait_cursor "HELLO"
shot main

# The copy into B:, slowed down: the filer is held as soon as the box is
# up and let run in short slices until a second has passed and the gauge
# has grown, so that the shot does not depend on the disk's speed.
key c
wait_for "BUFFER"
held=$(filer_pid)
[ -n "$held" ] || fail "no filer process"
kill -STOP "$held"
progress='経過時間 +[0-9]+:[0-9]{2}:[0-9]{2}'
for _ in $(seq 1000); do
  s=$(screen)
  if grep -qE -- "$progress" <<<"$s" && grep -qE ' [3-9][0-9]%' <<<"$s"; then break; fi
  kill -CONT "$held"
  sleep 0.01
  kill -STOP "$held"
  sleep 0.03
done
s=$(screen)
grep -qE -- "$progress" <<<"$s" && grep -qF BUFFER <<<"$s" || fail "the copy box went before its shot"
shot copy
kill -CONT "$held"
held=
wait_for "コピーしちゃった。"
wait_for " 了解 "
key Enter
wait_gone "コピーしちゃった。"

# The viewer on the Japanese text.
key C-Down
wait_cursor "日本語"
key v
wait_for "吾輩は猫である"
shot viewer
# Back to the file window, the tree window, and out through the exit
# dialog.
key Escape
wait_for "┏━ mask"
key Escape
wait_active l
key Escape
wait_for "Y.いい。"
key y
for _ in $(seq 400); do
  t has-session -t pics 2>/dev/null || break
  sleep 0.05
done
