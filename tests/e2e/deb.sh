#!/usr/bin/env bash
# The Debian package and make install. make install into a scratch PREFIX puts the docs beside the README,
# every link of theirs working there, and --help names them. make deb's script builds the package from the
# build folder and lintian finds no errors; it installs into a scratch root (dpkg --root, never the
# machine's own), with the same docs, where the installed host makes a game, plays it headless and bundles
# it; then it is removed and purged, leaving nothing of it behind.
source "$(dirname "$0")/lib.sh" "$1"
unset DISPLAY WAYLAND_DISPLAY
export ALSOFT_DRIVERS=null
BUILD=$(dirname "$HOST")
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/holloway-deb.XXXXXX")
trap 'cleanup; rm -rf "$SCRATCH"' EXIT

"$ROOT/packaging/deb.sh" "$BUILD" > "$SCRATCH/deb.log" 2>&1 || { cat "$SCRATCH/deb.log"; fail "make deb failed"; }
grep -qx "make deb: lintian reports no errors" "$SCRATCH/deb.log" || { cat "$SCRATCH/deb.log"; fail "lintian did not run"; }
deb=$(sed -n 's/^make deb: \(.*\.deb\)$/\1/p' "$SCRATCH/deb.log")
[ -f "$deb" ] || fail "no package: $(cat "$SCRATCH/deb.log")"
dpkg-deb -c "$deb" > "$SCRATCH/contents.txt"
for file in ./usr/bin/holloway ./usr/bin/holloway-lua ./usr/bin/reporter ./usr/share/holloway/wrap.lua \
            ./usr/share/holloway/vavoreze.ttf ./usr/share/holloway/licenses/luajit.txt ./usr/share/doc/holloway/copyright \
            ./usr/share/doc/holloway/README.md ./usr/share/doc/holloway/docs/shipping.md; do
  grep -q " $file\( ->.*\)\?$" "$SCRATCH/contents.txt" || fail "the package has no $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libsdl2-2.0-0 libopenal1 libsndfile1 libfreetype6 libpng16-16 fonts-dejavu-core binutils; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "the package does not depend on $package: $depends"
done

# check_docs DOC: every relative link of DOC/README.md and DOC/docs/*.md (pages and the pictures they show)
# names an installed file; the README has at least its 13 links into docs/.
check_docs() {
  local doc=$1 file target count=0
  for file in "$doc/README.md" "$doc"/docs/{scripting,gl,debugging,profiling,shipping}.md; do
    [ -f "$file" ] || fail "${file#"$doc"/} is not installed in $doc"
    while read -r target; do
      [ -e "$(dirname "$file")/${target%%#*}" ] || fail "${file#"$doc"/} links to $target, which is not installed"
      [ "$file" = "$doc/README.md" ] && count=$((count + 1))
    done < <(grep -oE '\]\([^)#: ]+(#[^)]*)?\)' "$file" | sed -E 's/^\]\(//; s/\)$//')
  done
  [ "$count" -ge 13 ] || fail "only $count links of the README were checked"
}

# check_help PROGRAM: the documents that --help names are there.
check_help() {
  local line folder name
  line=$("$1" --help | sed -n 's/^Documentation: *//p')
  folder=${line%%: *}
  [ -d "$folder" ] || fail "--help names the folder '$folder', which is not there: $line"
  for name in $(echo "${line#*: }" | sed -E 's/ \([^)]*\)//g; s/,//g'); do
    [ -f "$folder/$name" ] || fail "--help names $name, which is not in $folder"
  done
}

## make install into a scratch PREFIX: the README and the docs beside it, every link working from there.
cmake --install "$BUILD" --prefix "$SCRATCH/prefix" > "$SCRATCH/make-install.log" 2>&1 ||
  { cat "$SCRATCH/make-install.log"; fail "make install failed"; }
check_docs "$SCRATCH/prefix/share/doc/holloway"
check_help "$SCRATCH/prefix/bin/holloway"

## Installed into a scratch root (its dependencies are the machine's, outside that root).
root=$SCRATCH/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: > "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" > "$SCRATCH/install.log" 2>&1 ||
  { cat "$SCRATCH/install.log"; fail "dpkg -i failed"; }
[ "$(dpkg --root="$root" -s holloway | sed -n 's/^Status: //p')" = "install ok installed" ] || fail "not installed"
check_docs "$root/usr/share/doc/holloway"
check_help "$root/usr/bin/holloway"
# The font is the system's DejaVu Sans; in the scratch root the link points at the machine's copy.
mkdir -p "$root/usr/share/fonts/truetype/dejavu"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$root/usr/share/fonts/truetype/dejavu/"

(cd "$SCRATCH" && "$root/usr/bin/holloway" --new=game) > "$SCRATCH/new.log" 2>&1 || { cat "$SCRATCH/new.log"; fail "--new failed"; }
(cd "$SCRATCH/game" && "$root/usr/bin/holloway" --headless --frames=5 --screenshot=5:shot.png) > "$SCRATCH/run.log" 2>&1 ||
  { cat "$SCRATCH/run.log"; fail "the installed host did not run the new game"; }
[ "$(identify -format '%w %h' "$SCRATCH/game/shot.png")" = "1024 768" ] || fail "no picture from the installed host"
echo 'print(1 + 1)' | "$root/usr/bin/holloway-lua" - | grep -qx 2 || fail "the installed holloway-lua does not run"
(cd "$SCRATCH/game" && "$root/usr/bin/holloway" --bundle="$SCRATCH/bundle") > "$SCRATCH/bundle.log" 2>&1 ||
  { cat "$SCRATCH/bundle.log"; fail "the installed host did not bundle"; }
[ -x "$SCRATCH/bundle/game" ] && [ -f "$SCRATCH/bundle/licenses/luajit.txt" ] || fail "the bundle lacks its program or licenses"

## Removed and purged: nothing of it is left.
rm -r "$root/usr/share/fonts"
dpkg --root="$root" --force-script-chrootless --purge holloway > "$SCRATCH/remove.log" 2>&1 || { cat "$SCRATCH/remove.log"; fail "dpkg --purge failed"; }
left=$(cd "$root" && find . -path ./var -prune -o -print | grep -v '^\.$')
[ -z "$left" ] || fail "files left after the purge: $left"
dpkg --root="$root" -s holloway > /dev/null 2>&1 && fail "still known to dpkg after the purge"
echo "deb: all passed"
