#!/usr/bin/env bash
# Checks for what the build needs.  Usage: deps.sh [--install] [build|test|bench|pictures]
# Without --install it only says what is missing and the exact line that
# installs it (and fails); with --install (`make deps`, which `make run`
# and `make test` call) it installs that through apt-get when allowed:
# as root, or with sudo that needs no password.
set -u
install=0
if [ "${1:-}" = --install ]; then
  install=1
  shift
fi
need=${1:-build}
case "$need" in
  build | test | bench | pictures) ;;
  *)
    echo "usage: deps.sh [--install] [build|test|bench|pictures]" >&2
    exit 2
    ;;
esac
pkgs=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkgconfig() { pkg-config --exists "$1" 2>/dev/null; }

have_cmd g++ || pkgs+=(g++)
have_cmd cmake || pkgs+=(cmake)
have_cmd make || pkgs+=(make)
have_cmd pkg-config || pkgs+=(pkg-config)
have_pkgconfig ncursesw || pkgs+=(libncurses-dev)
if [ "$need" = test ] || [ "$need" = bench ]; then
  [ -f /usr/include/gtest/gtest.h ] || pkgs+=(libgtest-dev)
  have_cmd tmux || pkgs+=(tmux)
  have_cmd lhasa || pkgs+=(lhasa)
  # The I/O fault tests format a small image of their own.
  have_cmd mke2fs || pkgs+=(e2fsprogs)
fi
if [ "$need" = bench ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || pkgs+=(libbenchmark-dev)
fi
# What scripts/pictures.sh runs: an X server of its own, xterm with a
# Japanese font, tmux and the screenshot tools.
if [ "$need" = pictures ]; then
  pkgs=()
  have_cmd Xvfb || pkgs+=(xvfb)
  have_cmd xterm || pkgs+=(xterm)
  have_cmd xwd || pkgs+=(x11-apps)
  # Debian's convert may be a stand-in without the xwd reader.
  convert -list format 2>/dev/null | grep -q '^ *XWD' || pkgs+=(imagemagick)
  have_cmd tmux || pkgs+=(tmux)
  fc-list 2>/dev/null | grep -q 'IPAGothic' || pkgs+=(fonts-ipafont-gothic)
  fc-list 2>/dev/null | grep -q 'DejaVu Sans Mono' || pkgs+=(fonts-dejavu-core)
fi
[ ${#pkgs[@]} -eq 0 ] && exit 0

echo "qvel: missing packages: ${pkgs[*]}" >&2
if [ "$(id -u)" = 0 ]; then
  line="apt-get install ${pkgs[*]}"
  if [ $install = 1 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${pkgs[@]}" && exit 0
  fi
else
  line="sudo apt-get install ${pkgs[*]}"
  if [ $install = 1 ] && have_cmd sudo && sudo -n true 2>/dev/null; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${pkgs[@]}" && exit 0
  fi
fi
echo "qvel: install them with: $line" >&2
[ $install = 1 ] || echo "qvel: or, as root or with sudo, let make do it: make deps DEPS=$need" >&2
exit 1
