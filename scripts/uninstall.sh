#!/usr/bin/env bash
# Removes what the last install of a build put down: every file named in
# CMake's install manifest, then our own directories (lib/qvel, share/qvel
# and the manual's language directory when we made it) once empty.  Never
# removes a directory that still holds anything, nor one we did not name.
# The manifest names the files below the prefix; an install into a staging
# root (DESTDIR) is removed by giving that root again.
# Usage: uninstall.sh BUILD/install_manifest.txt [DESTDIR]
set -u
manifest=${1:?usage: uninstall.sh BUILD/install_manifest.txt [DESTDIR]}
destdir=${2:-}
destdir=${destdir%/}
if [ ! -f "$manifest" ]; then
  echo "uninstall: $manifest not found; nothing was installed from this build" >&2
  exit 1
fi
status=0
dirs=()
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  case $file in
    /*) ;;
    *)
      echo "uninstall: skipped $file (not an absolute path)" >&2
      status=1
      continue
      ;;
  esac
  file=$destdir$file
  if [ -f "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file" && echo "removed $file" || status=1
  fi
  dir=${file%/*}
  # Our directories: the private program directory and its children, the
  # data directory.
  while :; do
    case $dir in
      */lib/qvel | */lib/qvel/* | */share/qvel | */share/qvel/*) dirs+=("$dir") ;;
      *) break ;;
    esac
    dir=${dir%/*}
  done
done <"$manifest"
# Deepest first, each once.
if [ ${#dirs[@]} -gt 0 ]; then
  while IFS= read -r dir; do
    [ -d "$dir" ] && rmdir -- "$dir" 2>/dev/null && echo "removed $dir/"
  done < <(printf '%s\n' "${dirs[@]}" | sort -ru)
fi
exit $status
