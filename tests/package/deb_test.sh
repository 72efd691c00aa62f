#!/usr/bin/env bash
# The Debian package as the build makes it (CPack, as `make deb` does):
# its dependencies, its files (only below /usr, the launcher alone in
# /usr/bin), and a clean install and removal with dpkg into a temporary
# root, so that the machine's own packages are never touched.
# Usage: deb_test.sh BUILD_DIR CPACK
set -euo pipefail
build=$1
cpack=$2
work=$(mktemp -d /tmp/qvl-deb-test-XXXXXX)
# CPack installs through the build's install script, which rewrites the
# build's install manifest: the user's (for `make uninstall`) is put back.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$work/manifest.saved"; fi
restore() {
  if [ -f "$work/manifest.saved" ]; then cp -p "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT
fail() {
  echo "deb_test: $*" >&2
  exit 1
}

"$cpack" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/qvel_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
# The curses libraries are needed only when QVL.EXE links them as shared
# libraries (the build links them statically where it can).
needs="lhasa libc6"
for lib in libncursesw libtinfo; do
  if objdump -p "$build/bin/QVL.EXE" 2>/dev/null | grep -q "NEEDED *$lib\.so"; then needs="$needs ${lib}6"; fi
done
for need in $needs; do
  case ", $depends," in
    *", $need,"* | *", $need "*) ;;
    *) fail "Depends ($depends) lacks $need" ;;
  esac
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | sort >"$work/files"
for f in usr/bin/qvl usr/lib/qvel/QVL.EXE usr/lib/qvel/lha usr/lib/qvel/vz usr/lib/qvel/qvel-shell/bashrc \
  usr/share/qvel/QVEL.DEF usr/share/man/man1/qvl.1 usr/share/man/ja/man1/qvl.1; do
  grep -qx "$f" "$work/files" || fail "$f not in the package"
done
if grep -v '^usr/' "$work/files" | grep -q .; then fail "files outside /usr: $(grep -v '^usr/' "$work/files")"; fi
if grep '^usr/bin/.' "$work/files" | grep -vqx usr/bin/qvl; then fail "more than qvl in /usr/bin"; fi

# Installed and removed in a root of its own (no maintainer scripts run).
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"
: >"$admin/available"
dpkg_root() { dpkg --root="$root" --admindir="$admin" --log="$work/dpkg.log" --force-depends --force-not-root "$@"; }
dpkg_root -i "$deb" >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; fail "dpkg -i failed"; }
[ -x "$root/usr/bin/qvl" ] && [ -x "$root/usr/lib/qvel/QVL.EXE" ] || fail "not installed in the root"
"$root/usr/bin/qvl" --version | grep -q '^qvl ' || fail "the installed qvl does not run"
dpkg_root -r qvel >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; fail "dpkg -r failed"; }
left=$(cd "$root" && find usr 2>/dev/null || true)
[ -z "$left" ] || fail "left after removal: $left"
echo "deb_test: $(basename "$deb"): Depends: $depends; installs and removes cleanly"
