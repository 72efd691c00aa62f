#!/usr/bin/env bash
# Checks for what the build needs and installs what is missing through
# apt-get when allowed (root, or sudo without a password); otherwise says
# exactly what to install.  Usage: deps.sh [build|test|bench]
set -u
need=${1:-build}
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
fi
if [ "$need" = bench ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || pkgs+=(libbenchmark-dev)
fi
[ ${#pkgs[@]} -eq 0 ] && exit 0

echo "qvel: missing packages: ${pkgs[*]}" >&2
if [ "$(id -u)" = 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${pkgs[@]}" && exit 0
elif have_cmd sudo && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${pkgs[@]}" && exit 0
fi
echo "qvel: install them with: sudo apt-get install ${pkgs[*]}" >&2
exit 1
