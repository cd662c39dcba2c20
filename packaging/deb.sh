#!/usr/bin/env bash
# make deb: a Debian package of holloway from the build folder $1 (holloway, holloway-lua, reporter,
# the framework script wrap.lua, the font as a link to DejaVu Sans, the license texts of the parts linked
# in from source, the docs), written to $1/deb/holloway_VERSION_ARCH.deb and checked with lintian, which
# must report no errors. Built with dpkg-deb alone; the dependencies come from dpkg-shlibdeps.
set -euo pipefail
build=$(cd "${1:?usage: packaging/deb.sh BUILD_FOLDER}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
version=1.0  # the version the crash reports name (holloway-1.0)
arch=$(dpkg --print-architecture)
out=$build/deb
work=$(mktemp -d "${TMPDIR:-/tmp}/holloway-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
pkg=$work/holloway
fail() { echo "error: make deb: $*" >&2; exit 1; }

for program in holloway holloway-lua reporter; do
  [ -x "$build/$program" ] || fail "$build/$program is missing: build first (make)"
done
umask 022
DESTDIR=$pkg cmake --install "$build" --prefix /usr > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

# The programs without their debug information (it stays in the build folder).
for program in holloway holloway-lua reporter; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$pkg/usr/bin/$program"
done
# The font is DejaVu Sans: a link to the system's copy, which the package depends on.
ln -sf ../fonts/truetype/dejavu/DejaVuSans.ttf "$pkg/usr/share/holloway/vavoreze.ttf"

# The README and docs/ with their pictures are installed by cmake --install.
doc=$pkg/usr/share/doc/holloway
when=$(date -R -d "@${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}")
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
maintainer="holloway developers <holloway@example.org>"
cat > "$work/changelog" <<CHANGES
holloway ($version) unstable; urgency=medium

  * Built from the holloway repository at commit $commit.

 -- $maintainer  $when
CHANGES
gzip -9n < "$work/changelog" > "$doc/changelog.gz"
{
  cat <<TEXT
This is the Debian package of holloway, a host for 2D games written in Lua, built from its repository.

holloway itself: copyright the holloway developers.

Linked into the holloway and holloway-lua programs, from their source packages, with their licenses below:
LuaJIT (or PUC Lua 5.1, as built) and luabind. The Boost headers that luabind uses are under the Boost
Software License 1.0 (/usr/share/common-licenses has no copy; see boost.org's LICENSE_1_0.txt), which asks
for no notice in programs.
TEXT
  for license in "$pkg"/usr/share/holloway/licenses/*.txt; do
    printf '\n%s\n\n' "--- $(basename "$license" .txt) ---"
    cat "$license"
  done
} > "$doc/copyright"

# Dependencies: what the programs link, as the installed packages' shlibs files say, the font, and binutils
# (holloway --bundle strips what it copies).
mkdir -p "$work/debian" "$pkg/DEBIAN"
printf 'Source: holloway\n\nPackage: holloway\nArchitecture: any\n' > "$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e holloway/usr/bin/holloway -e holloway/usr/bin/holloway-lua \
  -e holloway/usr/bin/reporter 2>"$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p') ||
  { cat "$work/shlibdeps.log"; fail "dpkg-shlibdeps failed"; }
[ -n "$depends" ] || { cat "$work/shlibdeps.log"; fail "dpkg-shlibdeps found no dependencies"; }

size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
cat > "$pkg/DEBIAN/control" <<CONTROL
Package: holloway
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends, fonts-dejavu-core, binutils
Section: interpreters
Priority: optional
Description: host for 2D games written in Lua
 holloway runs games written in Lua 5.1 (LuaJIT 2.1) with a continue
 statement: one window, keys and mouse, sound, text, textures and the
 whole of OpenGL 1.1 for the scripts, reloading every script on F12 or on
 every save, recording and replaying sessions, and a crash reporter.
 .
 holloway --new=DIR makes a game; holloway --bundle=OUT makes a copy of a
 game that runs on a Linux desktop with nothing installed.
CONTROL
(cd "$pkg" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$pkg/DEBIAN/md5sums"
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"

mkdir -p "$out"
deb=$out/holloway_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" > /dev/null
echo "make deb: $deb"
command -v lintian > /dev/null || fail "lintian is not installed (tools/install-packages.sh installs it)"
lintian --fail-on error "$deb" || fail "lintian reports errors in $deb"
echo "make deb: lintian reports no errors"
