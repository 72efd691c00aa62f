#!/usr/bin/env bash
# The Debian package as the build makes it (CPack, as `make deb` does):
# its dependencies, its files (only below /usr, the launcher alone in
# /usr/bin), the manual gzipped, the copyright file and the changelog,
# lintian's verdict where lintian is there, and a clean install and
# removal with dpkg into a temporary root, so that the machine's own
# packages are never touched.
# Usage: deb_test.sh BUILD_DIR CPACK
set -euo pipefail
build=$1
cpack=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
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
  usr/share/qvel/QVEL.DEF usr/share/man/man1/qvl.1.gz usr/share/man/ja/man1/qvl.1.gz \
  usr/share/doc/qvel/copyright usr/share/doc/qvel/changelog.gz; do
  grep -qx "$f" "$work/files" || fail "$f not in the package"
done
if grep -v '^usr/' "$work/files" | grep -q .; then fail "files outside /usr: $(grep -v '^usr/' "$work/files")"; fi
if grep '^usr/bin/.' "$work/files" | grep -vqx usr/bin/qvl; then fail "more than qvl in /usr/bin"; fi
if grep '^usr/share/man/' "$work/files" | grep -q '\.[1-9]$'; then fail "a manual page not gzipped"; fi

# What the files hold.  A gzip member made with -n has neither a name
# (flag bit 3) nor a time (bytes 4-7), so the package's bytes repeat.
x=$work/x
dpkg-deb -x "$deb" "$x"
gzip_plain() {
  local head
  head=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  [ "${head:0:6}" = 1f8b08 ] || return 1
  [ $((0x${head:6:2} & 8)) = 0 ] && [ "${head:8:8}" = 00000000 ]
}
for page in man1/qvl.1:qvl.1 ja/man1/qvl.1:qvl.ja.1; do
  gz=$x/usr/share/man/${page%%:*}.gz
  gzip -t "$gz" || fail "${page%%:*}.gz is no gzip file"
  gzip_plain "$gz" || fail "${page%%:*}.gz keeps a name or a time stamp"
  cmp -s <(gzip -dc "$gz") "$source/docs/man/${page##*:}" || fail "${page%%:*}.gz is not docs/man/${page##*:}"
done
copyright=$x/usr/share/doc/qvel/copyright
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'Files: \*' "$copyright" || fail "the copyright file has no paragraph for all files"
# Every licence a Files paragraph names has its text in a paragraph of
# its own.
for license in $(awk '/^Files:/ {f = 1} /^$/ {f = 0} f && /^License:/ {print $2}' "$copyright" | sort -u); do
  awk -v l="$license" 'BEGIN {RS = ""} $1 == "License:" && $2 == l && NF > 2 {found = 1} END {exit !found}' \
    "$copyright" || fail "the copyright file lacks the text of $license"
done
gzip -t "$x/usr/share/doc/qvel/changelog.gz" || fail "changelog.gz is no gzip file"
gzip_plain "$x/usr/share/doc/qvel/changelog.gz" || fail "changelog.gz keeps a name or a time stamp"
version=$(dpkg-deb -f "$deb" Version)
gzip -dc "$x/usr/share/doc/qvel/changelog.gz" | head -n1 | grep -q "^qvel ($version) " ||
  fail "the changelog's newest entry is not version $version"
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
  gzip -dc "$x/usr/share/doc/qvel/changelog.gz" >"$work/changelog"
  dpkg-parsechangelog -l "$work/changelog" >/dev/null 2>"$work/parse.err" ||
    fail "the changelog does not parse: $(cat "$work/parse.err")"
fi

# Lintian, where it is there: no error but the placeholder contact
# address, which stays until the project has a real one.
if command -v lintian >/dev/null 2>&1; then
  lintian "$deb" >"$work/lintian.out" 2>&1 || true
  if grep '^E:' "$work/lintian.out" | grep -v ' bogus-mail-host' | grep -q .; then
    cat "$work/lintian.out" >&2
    fail "lintian reports errors"
  fi
fi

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
