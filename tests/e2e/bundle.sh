#!/usr/bin/env bash
# Shipping a game: the demo bundled, then played headless from another folder in a private mount namespace
# where the system's copies of SDL2, OpenAL Soft, libsndfile, libvorbis, libogg, FreeType and libpng are
# hidden: the same picture as the build's, pixel for pixel, every other library from the desktop's short
# list (docs/shipping.md), nothing written into the bundle; the archive unpacks to a folder that does the
# same; the archive small, every file stripped, free of build paths and build files, with glibc 2.34 and
# no libstdc++ needed, read from the files' symbol versions, and every license. Then a small game bundled:
# its name from its folder, its files written under the player's XDG folders, its own reporter, file names
# on its command line from the player's folder, every flag that names a file (and such a flag in its
# settings file) taken from the player's folder, a missing file in the player's terms; the bundling errors;
# an earlier bundle replaced only when it holds nothing but the files it wrote.
# Hiding libraries needs a mount namespace (root, or user namespaces); where there is none the test says
# so and ends as skipped (77) after the parts that need none.
source "$(dirname "$0")/lib.sh" "$1"
unset DISPLAY WAYLAND_DISPLAY
export ALSOFT_DRIVERS=null
BUILD=$(dirname "$HOST")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/holloway-bundle.XXXXXX")
trap 'cleanup; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/out" "$WORK/elsewhere" "$WORK/xdg"
frames=120

namespace=(unshare -m --propagation private)
[ "$(id -u)" = 0 ] || namespace=(unshare -r -m --propagation private)
if ! "${namespace[@]}" true 2>"$WORK/unshare.log"; then
  echo "bundle: cannot hide the system's libraries: '${namespace[*]}' is not permitted here ($(cat "$WORK/unshare.log"))"
  namespace=()
fi

# The system's copies of the libraries a player may lack, as the build loads them.
hidden_names=(libSDL2-2.0.so.0 libopenal.so.1 libsndfile.so.1 libvorbis.so.0 libogg.so.0 libfreetype.so.6 libpng16.so.16)
hidden_files=()
for name in "${hidden_names[@]}"; do
  path=$(ldd "$HOST" | awk -v n="$name" '$1 == n { print $3 }')
  [ -f "$path" ] || fail "the build does not load $name"
  hidden_files+=("$(readlink -f "$path")")
done
: > "$WORK/empty"

# hidden COMMAND...: runs the command with each of those files replaced by an empty one.
hidden() {
  "${namespace[@]}" bash -c 'for f in "${@:2:$1}"; do mount --bind "'"$WORK/empty"'" "$f" || exit 90; done; shift $(($1 + 1)); exec "$@"' \
    _ "${#hidden_files[@]}" "${hidden_files[@]}" "$@"
}

# The desktop libraries that a bundle leaves to the player's system, as docs/shipping.md lists them.
mapfile -t desktop < <(sed -n '/^## What comes from the player.s system/,/^## /p' "$ROOT/docs/shipping.md" |
  grep -oE '`(ld-linux|lib)[^`]*`' | tr -d '`')
[ "${#desktop[@]}" -gt 10 ] || fail "docs/shipping.md lists no desktop libraries"
is_desktop() {
  local pattern
  for pattern in "${desktop[@]}"; do
    # shellcheck disable=SC2053
    [[ $1 == $pattern ]] && return 0
  done
  return 1
}

# check_bundle DIR NAME: with the libraries hidden, DIR/NAME loads every bundled library from DIR/lib/ and
# every other library it or they need is a desktop library; then it plays the demo from another folder and
# writes nothing into DIR.
check_bundle() {
  local dir=$1 name=$2 lib soname path before
  hidden ldd "$dir/$name" > "$WORK/ldd.txt" 2>&1 || fail "ldd $dir/$name: $(cat "$WORK/ldd.txt")"
  ! grep -q 'not found' "$WORK/ldd.txt" || fail "libraries not found: $(grep 'not found' "$WORK/ldd.txt")"
  for soname in "${hidden_names[@]}"; do
    grep -qF "$soname => $dir/lib/$soname " "$WORK/ldd.txt" || fail "$soname is not taken from $dir/lib: $(grep -F "$soname" "$WORK/ldd.txt")"
  done
  for soname in $(readelf -d "$dir/$name" "$dir/reporter" "$dir"/lib/* | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u); do
    [ -f "$dir/lib/$soname" ] && continue
    is_desktop "$soname" || fail "$name needs $soname, which is neither bundled nor a desktop library"
    path=$(awk -v n="$soname" '$1 == n { print $3 }' "$WORK/ldd.txt")
    [[ $path != "$dir"/* ]] || fail "$soname comes from the bundle although it is not in its lib/"
  done
  before=$(cd "$dir" && find . -printf '%p %s %T@\n' | sort | md5sum)
  rm -f "$WORK/elsewhere/bundle.png"
  (cd "$WORK/elsewhere" && hidden "$dir/$name" --headless --fixed_ms=16 --seed=3 --frames=$frames \
     --screenshot=$frames:bundle.png demo) > "$WORK/bundle.log" 2>&1 || fail "the bundle did not play: $(tail -5 "$WORK/bundle.log")"
  grep -qx exiting "$WORK/bundle.log" || fail "the bundle did not end normally: $(tail -5 "$WORK/bundle.log")"
  [ "$(compare -metric AE "$WORK/build.png" "$WORK/elsewhere/bundle.png" null: 2>&1)" = 0 ] ||
    fail "the bundle's picture differs from the build's in $(compare -metric AE "$WORK/build.png" "$WORK/elsewhere/bundle.png" null: 2>&1) pixels"
  [ "$(cd "$dir" && find . -printf '%p %s %T@\n' | sort | md5sum)" = "$before" ] || fail "the run wrote into the bundle $dir"
}

## The build's picture, played from the repository root.
(cd "$ROOT" && "$HOST" --headless --fixed_ms=16 --seed=3 --frames=$frames --screenshot=$frames:"$WORK/build.png" demo) \
  > "$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "the build did not play the demo"; }

## The demo bundled: named after the flag in its settings, its libraries, their licenses, its files.
(cd "$ROOT" && "$HOST" --bundle="$WORK/out/demo") > "$WORK/bundle-made.log" 2>&1 ||
  { cat "$WORK/bundle-made.log"; fail "bundling the demo failed"; }
OUT=$WORK/out/demo
glibc=$(sed -n 's/^It needs glibc \([0-9.]*\) or newer .*/\1/p' "$WORK/bundle-made.log")
[ -n "$glibc" ] || fail "bundling did not say which glibc it needs: $(cat "$WORK/bundle-made.log")"
grep -q "glibc $glibc or newer" "$ROOT/docs/shipping.md" || fail "docs/shipping.md does not give the minimum glibc $glibc"
! grep -q '^Note:' "$WORK/bundle-made.log" || fail "bundling the demo left a note: $(cat "$WORK/bundle-made.log")"
# An AddressSanitizer build (never shipped) keeps the shared C++ runtime and brings the sanitizer's: its
# bundle is neither small nor free of libstdc++, and is held to the rest.
asan=
readelf -d "$HOST" | grep -q 'NEEDED.*libasan' && asan=1

## Small: the archive at most 12 MB, its size as the bundler says; every program and library stripped.
size=$(stat -c %s "$OUT.tar.gz")
said=$(sed -n 's/^Bundled .*, the archive \([0-9.]*\) MB\.$/\1/p' "$WORK/bundle-made.log")
[ "$said" = "$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }')" ] || fail "the bundler says the archive is '$said' MB; it is $size bytes"
[ -n "$asan" ] || [ "$size" -le 12000000 ] || fail "the demo's archive is $size bytes, more than 12 MB"
mapfile -t elf_files < <(find "$OUT" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
[ "${#elf_files[@]}" -gt 10 ] || fail "too few ELF files in the bundle: ${elf_files[*]}"
for file in "${elf_files[@]}"; do
  ! readelf -S --wide "$file" | grep -qE ' \.(symtab|debug_[a-z]+) ' || fail "${file#"$OUT"/} is not stripped"
done

## Runs widely: the symbol versions every bundled file needs (its .gnu.version_r), read here: glibc at most
## 2.34, the figure the bundler printed, and no libstdc++ (GLIBCXX) at all.
versions_needed() {  # the version names of FILE's version needs section
  readelf -V --wide "$1" | awk '/^Version needs section/ { on = 1; next } /^Version (definition|symbols) section/ { on = 0 }
                               on && /Name:/ { for (i = 1; i < NF; i++) if ($i == "Name:") print $(i + 1) }'
}
needed=$(for file in "${elf_files[@]}"; do versions_needed "$file"; done | sort -uV)
highest=$(grep '^GLIBC_[0-9]' <<<"$needed" | sort -V | tail -n 1)
[ "$highest" = "GLIBC_$glibc" ] || fail "the bundle's files need $highest, the bundler said glibc $glibc"
[ "$(printf '%s\n' "$highest" GLIBC_2.34 | sort -V | tail -n 1)" = GLIBC_2.34 ] || fail "a bundled file needs $highest (at most GLIBC_2.34)"
if [ -z "$asan" ]; then
  ! grep -q '^GLIBCXX_\|^CXXABI_' <<<"$needed" || fail "bundled files need the system's libstdc++: $(grep 'GLIBCXX_\|CXXABI_' <<<"$needed" | tail -n 3)"
  for file in "${elf_files[@]}"; do
    ! readelf -d "$file" | grep -q 'NEEDED.*libstdc++' || fail "${file#"$OUT"/} needs libstdc++.so"
  done
  grep -q "^It needs glibc $glibc or newer (.*) and no libstdc++ (the programs carry their C++ runtime)\.$" "$WORK/bundle-made.log" ||
    fail "bundling did not say that no libstdc++ is needed: $(cat "$WORK/bundle-made.log")"
fi

## No build paths and nothing of the build: no path of the repository, the build folder or the VMs' and
## luabind's build in any file; no sources, CMake files or templates.
# (An AddressSanitizer build names each instrumented source by its full path in its descriptions of globals,
# which no prefix map reaches: its instrumented programs are left out of this check.)
for file in "${elf_files[@]}" "$OUT/README.txt" "$OUT/.holloway-bundle"; do
  if [ -n "$asan" ] && readelf -d "$file" 2>/dev/null | grep -q 'NEEDED.*libasan'; then continue; fi
  ! grep -qaF -e "$ROOT/" -e "$BUILD/" -e "/deps/work." "$file" ||
    fail "${file#"$OUT"/} holds build paths: $(strings -a "$file" | grep -F -e "$ROOT/" -e "$BUILD/" -e "/deps/work." | head -n 3)"
done
built=$(cd "$OUT" && find . -name '*.cpp' -o -name '*.h' -o -name '*.in' -o -name '*.cmake' -o -name CMakeLists.txt -o -name Makefile)
[ -z "$built" ] || fail "files of the build were bundled: $built"
[ -x "$OUT/lantern-rally" ] && [ -x "$OUT/reporter" ] || fail "no lantern-rally and reporter in the bundle: $(ls "$OUT")"
for f in vavoreze.ttf data/stage.lua data/mira.png data/music.ogg vantor/wrap.lua vantor/settings .holloway-bundle README.txt \
         licenses/luajit.txt licenses/luabind.txt; do
  [ -f "$OUT/$f" ] || fail "the bundle has no $f"
done
for soname in "${hidden_names[@]}" libvorbisenc.so.2 libFLAC.so.12 libopus.so.0 libmpg123.so.0 libz.so.1; do
  [ -f "$OUT/lib/$soname" ] || fail "lib/$soname is not bundled"
done
# Every bundled library's package has its license text in licenses/; so have the font (DejaVu Sans) and the
# C++ runtime linked into the programs.
cmp -s "$OUT/licenses/fonts-dejavu-core.txt" /usr/share/doc/fonts-dejavu-core/copyright || fail "the font's license is not bundled"
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$OUT/licenses/libstdc++.txt" || fail "the C++ runtime's license is not bundled"
package_of() {  # the package of a library file, named with or without the merged /usr
  local real
  real=$(readlink -f "$1")
  { dpkg -S "$1" || dpkg -S "$real" || dpkg -S "${real#/usr}"; } 2>/dev/null | head -n 1 | cut -d: -f1
}
for lib in "$OUT"/lib/*; do
  package=$(package_of "$(ldd "$HOST" | awk -v n="$(basename "$lib")" '$1 == n { print $3 }')")
  [ -n "$package" ] && [ -s "$OUT/licenses/$package.txt" ] || fail "no license text for $(basename "$lib") (package '$package')"
  cmp -s "$OUT/licenses/$package.txt" "/usr/share/doc/$package/copyright" || fail "licenses/$package.txt is not its copyright file"
done

if [ ${#namespace[@]} -gt 0 ]; then
  ## The hiding works: the build itself no longer starts.
  hidden "$HOST" --headless --frames=1 > "$WORK/hidden.log" 2>&1 && fail "the build started with its libraries hidden"
  grep -q 'error while loading shared libraries' "$WORK/hidden.log" || fail "the hiding failed: $(cat "$WORK/hidden.log")"

  ## The bundle and the unpacked archive, with the libraries hidden.
  check_bundle "$OUT" lantern-rally
  mkdir -p "$WORK/unpacked"
  tar -xzf "$OUT.tar.gz" -C "$WORK/unpacked"
  [ "$(ls "$WORK/unpacked")" = demo ] || fail "the archive does not unpack to one folder demo: $(ls "$WORK/unpacked")"
  check_bundle "$WORK/unpacked/demo" lantern-rally
fi

## A small game, named after its folder, bundled with --game from elsewhere into a relative folder.
game_file stage.lua <<'LUA'
local passes = 0
function UI_Loop()
  passes = passes + 1
  if passes == 2 then Screenshot("picture.png") end
  if passes == 4 then error("the game broke") end
end
LUA
name=$(basename "$GAME")
(cd "$WORK" && "$HOST" --game="$GAME" --bundle=out/small) > "$WORK/small-made.log" 2>&1 ||
  { cat "$WORK/small-made.log"; fail "bundling the small game failed"; }
SMALL=$WORK/out/small
[ -x "$SMALL/$name" ] || fail "the program is not named after the game folder ($name): $(ls "$SMALL")"
[ -f "$SMALL/data/stage.lua" ] && [ ! -e "$GAME/out" ] || fail "the bundle is not where the command line said"
! grep -q '^Note:' "$WORK/small-made.log" || fail "bundling the small game left a note: $(cat "$WORK/small-made.log")"

## A font of no installed package: the bundle says that it carries no license for it.
cp -a "$GAME" "$WORK/ownfont"
printf 'x' >> "$WORK/ownfont/vavoreze.ttf"
(cd "$WORK/ownfont" && "$HOST" --bundle="$WORK/ownfont-bundle") > "$WORK/ownfont.log" 2>&1 ||
  fail "bundling with a font of its own failed: $(cat "$WORK/ownfont.log")"
grep -qF "Note: the font vavoreze.ttf is no font of an installed Debian package, so the bundle carries no license for it" \
  "$WORK/ownfont.log" || fail "no word of the font's unknown license: $(cat "$WORK/ownfont.log")"
[ ! -e "$WORK/ownfont-bundle/licenses/fonts-dejavu-core.txt" ] || fail "another font's license was bundled"

## It writes under the player's folders, finds its own reporter (not the one on PATH), takes file names
## on its command line from the folder it was started in.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\ntouch "%s/wrong-reporter"\n' "$WORK" > "$WORK/bin/reporter"
chmod +x "$WORK/bin/reporter"
before=$(cd "$SMALL" && find . -printf '%p %s %T@\n' | sort | md5sum)
(cd "$WORK/elsewhere" && PATH="$WORK/bin:$PATH" XDG_DATA_HOME="$WORK/xdg/data" XDG_STATE_HOME="$WORK/xdg/state" \
   XDG_CACHE_HOME="$WORK/xdg/cache" "$SMALL/$name" --headless --fixed_ms=10 --record=run.rec --screenshot=1:first.png) \
  > "$WORK/small.log" 2>&1 && fail "the small game did not crash"
for _ in $(seq 50); do compgen -G "$WORK/xdg/state/$name/crashes/crash-*.txt" > /dev/null && break; sleep 0.1; done
report=$(compgen -G "$WORK/xdg/state/$name/crashes/crash-*.txt" | head -n 1)
[ -n "$report" ] || fail "no crash report under \$XDG_STATE_HOME/$name/crashes: $(tail -5 "$WORK/small.log")"
grep -qF "replay: $SMALL/$name --replay=$report" "$report" || fail "the report does not name the game's program: $(head -8 "$report")"
[ ! -e "$WORK/wrong-reporter" ] || fail "the reporter on PATH was started, not the bundle's"
grep -q "^Wrote debug dump to $WORK/xdg/cache/$name/zqr" "$WORK/small.log" || fail "the dump is not in the game's cache folder"
[ -f "$WORK/xdg/data/$name/picture.png" ] || fail "the script's picture is not in \$XDG_DATA_HOME/$name"
[ -f "$WORK/elsewhere/first.png" ] && [ -f "$WORK/elsewhere/run.rec" ] || fail "the command line's files are not in the player's folder"
[ "$(cd "$SMALL" && find . -printf '%p %s %T@\n' | sort | md5sum)" = "$before" ] || fail "the game wrote into its bundle"

## Every flag that names a file, given to the bundled game started in another folder: the file is written
## to (or read from) that folder, never the bundle; so is one named in the bundle's settings file.
mkdir -p "$WORK/player"
# play_elsewhere OPTION FILE: plays three passes from $WORK/player; FILE is there, the bundle unchanged.
play_elsewhere() {
  local before
  before=$(cd "$SMALL" && find . -printf '%p %s %T@\n' | sort | md5sum)
  touch "$WORK/paths.mark"
  (cd "$WORK/player" && XDG_DATA_HOME="$WORK/xdg/data" XDG_STATE_HOME="$WORK/xdg/state" \
     XDG_CACHE_HOME="$WORK/xdg/cache" "$SMALL/$name" --headless --fixed_ms=10 --frames=3 --noreport $1) > "$WORK/paths.log" 2>&1 ||
    fail "${1:-settings}: the bundled game did not run: $(tail -5 "$WORK/paths.log")"
  [ -s "$WORK/player/$2" ] || fail "${1:-settings}: $2 is not in the player's folder: $(tail -5 "$WORK/paths.log")"
  [ "$(cd "$SMALL" && find . -printf '%p %s %T@\n' | sort | md5sum)" = "$before" ] ||
    fail "${1:-settings}: the game wrote into its bundle: $(cd "$SMALL" && find . -newer "$WORK/paths.mark")"
}
while IFS='|' read -r option file; do play_elsewhere "$option" "$file"; done <<'CASES'
--record=run.rec|run.rec
--replay=run.rec|run.rec
--profile=run.json|run.json
--screenshot=2:shot.png|shot.png
--screenshot=last:last.png|last.png
CASES
echo "profile=from-settings.json" > "$SMALL/vantor/settings"  # the small game has no settings of its own
play_elsewhere "" from-settings.json
rm "$SMALL/vantor/settings"

## Without its own reporter it starts none: not the one on PATH.
cp -a "$SMALL" "$WORK/broken"
rm "$WORK/broken/reporter"
(PATH="$WORK/bin:$PATH" XDG_STATE_HOME="$WORK/xdg/state" XDG_CACHE_HOME="$WORK/xdg/cache" "$WORK/broken/$name" \
   --headless --fixed_ms=10) > "$WORK/broken.log" 2>&1 && fail "the small game did not crash"
grep -q "^Couldn't start reporter " "$WORK/broken.log" || fail "no word of the missing reporter: $(tail -5 "$WORK/broken.log")"
sleep 0.5
[ ! -e "$WORK/wrong-reporter" ] || fail "the reporter on PATH was started"

## A missing or broken file, in the player's terms.
rm "$WORK/broken/vavoreze.ttf"
"$WORK/broken/$name" --headless --noreport > "$WORK/broken.log" 2>&1 && fail "the game started without its font"
grep -qF "The game's file vavoreze.ttf is missing from $WORK/broken (looked in the game folder itself). Unpack or install the game again." \
  "$WORK/broken.log" || fail "no word of the missing font: $(tail -5 "$WORK/broken.log")"
echo "title=x" > "$WORK/broken/.holloway-bundle"
"$WORK/broken/$name" --headless --noreport > "$WORK/broken.log" 2>&1 && fail "the game started with a broken marker"
grep -qF "The game in $WORK/broken is damaged: its file .holloway-bundle holds the line 'title=x' (expected name=NAME). Unpack or install the game again." \
  "$WORK/broken.log" || fail "no word of the broken marker: $(tail -5 "$WORK/broken.log")"

## Bundling errors leave everything as it was.
mkdir -p "$WORK/taken" "$WORK/notagame"
echo keep > "$WORK/taken/mine.txt"
while IFS='|' read -r folder option message; do
  (cd "$folder" && "$HOST" --noreport $option) > "$WORK/error.log" 2>&1 && fail "$option succeeded"
  grep -qF -- "$message" "$WORK/error.log" || fail "$option: expected '$message', got: $(cat "$WORK/error.log")"
done <<CASES
$GAME|--bundle=$WORK/taken|bundle: $WORK/taken exists and is not a bundle; choose another folder; nothing was changed
$GAME|--bundle=data/out|bundle: $GAME/data/out lies inside the game's data/ folder; nothing was changed
$GAME|--bundle=..|bundle: $(dirname "$GAME") holds the game itself; nothing was changed
$GAME|--bundle=$WORK/x --name=My_Game!|bundle: the game's name 'My_Game!' (the flag name) cannot name its program: it holds '!'
$GAME|--bundle=$WORK/x --name=reporter|bundle: the game's name 'reporter' is the name of one of the bundle's files
$WORK/notagame|--bundle=$WORK/x|bundle: no vavoreze.ttf in $WORK/notagame: not a game folder
CASES
"$SMALL/$name" --bundle="$WORK/x" > "$WORK/error.log" 2>&1 && fail "a bundled game made a bundle"
grep -qF "bundle: this is a bundled game; make bundles with the holloway that made it" "$WORK/error.log" ||
  fail "no word of the bundled game's refusal: $(cat "$WORK/error.log")"
[ "$(cat "$WORK/taken/mine.txt")" = keep ] && [ ! -e "$WORK/x" ] && [ ! -e "$GAME/data/out" ] || fail "a refused bundle changed files"

## What the bundler did not write is never replaced: a player's files in an earlier bundle (a game that
## writes into its own folder puts them there too), another game's bundle, a bundle from before bundles
## listed their files, a list that reaches out of its folder. Each is refused with what is in the way
## named, and nothing changes.
state() { (cd "$1" && find . -type f -printf '%p %s %T@\n' | sort | md5sum); }
echo "player's save" > "$SMALL/save.dat"
mkdir "$SMALL/data/saves"
echo 1 > "$SMALL/data/saves/slot1"
(cd "$GAME" && "$HOST" --bundle="$WORK/other" --name=other-game) > "$WORK/other.log" 2>&1 || fail "bundling as other-game failed: $(cat "$WORK/other.log")"
cp -a "$WORK/other" "$WORK/old"
printf '# Made by holloway --bundle: the game runs from this folder, wherever it is.\nname=%s\n' "$name" > "$WORK/old/.holloway-bundle"
cp -a "$WORK/other" "$WORK/escape"
printf 'name=%s\nfile=../outside.txt\n' "$name" > "$WORK/escape/.holloway-bundle"
echo keep > "$WORK/outside.txt"
while IFS='|' read -r folder message; do
  before=$(state "$folder")
  (cd "$GAME" && "$HOST" --noreport --bundle="$folder") > "$WORK/refused.log" 2>&1 && fail "bundling into $folder succeeded"
  grep -qF -- "$message" "$WORK/refused.log" || fail "$folder: expected '$message', got: $(cat "$WORK/refused.log")"
  [ "$(state "$folder")" = "$before" ] || fail "a refused bundle changed $folder"
done <<CASES
$SMALL|bundle: $SMALL holds what no bundle of $name wrote: data/saves/, save.dat; move it out of the folder
$WORK/other|bundle: $WORK/other holds the bundle of another game, 'other-game'; choose another folder
$WORK/old|bundle: $WORK/old is a bundle made by an earlier holloway, which kept no list of the files it wrote
$WORK/escape|bundle: $WORK/escape holds a damaged bundle (its .holloway-bundle lists the file '../outside.txt', which does not lie inside the bundle)
CASES
[ "$(cat "$SMALL/save.dat")" = "player's save" ] && [ -f "$SMALL/data/saves/slot1" ] && [ -f "$WORK/outside.txt" ] ||
  fail "a refused bundle lost a file it did not write"
rm -r "$SMALL/save.dat" "$SMALL/data/saves"

## A failure while writing (here tar's) leaves the earlier bundle as it was and nothing half-made: status 1.
mkdir -p "$WORK/failing"
printf '#!/bin/sh\necho "tar: no space left on device" >&2\nexit 2\n' > "$WORK/failing/tar"
chmod +x "$WORK/failing/tar"
before=$(state "$SMALL")
status=0
(cd "$GAME" && PATH="$WORK/failing:$PATH" "$HOST" --noreport --bundle="$SMALL") > "$WORK/failed.log" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a failed bundle ended with status $status: $(cat "$WORK/failed.log")"
grep -qF "bundle: tar could not write the archive" "$WORK/failed.log" && grep -qF "no space left on device" "$WORK/failed.log" ||
  fail "no word of tar's failure: $(cat "$WORK/failed.log")"
[ "$(state "$SMALL")" = "$before" ] || fail "a failed bundle changed the earlier one"
[ -z "$(find "$WORK/out" -maxdepth 1 -name '.*part*')" ] || fail "a failed bundle left a half-made one: $(ls -a "$WORK/out")"

## A second bundle replaces the first (a folder name may end in a slash).
echo "-- changed" >> "$GAME/data/stage.lua"
(cd "$GAME" && "$HOST" --bundle="$SMALL/") > "$WORK/again.log" 2>&1 || fail "bundling again failed: $(cat "$WORK/again.log")"
tail -n 1 "$SMALL/data/stage.lua" | grep -qx -- "-- changed" || fail "the second bundle did not replace the first"
grep -qx "file=data/stage.lua" "$SMALL/.holloway-bundle" && grep -qx "file=$name" "$SMALL/.holloway-bundle" ||
  fail "the marker does not list the bundle's files: $(head -5 "$SMALL/.holloway-bundle")"
[ -z "$(find "$WORK/out" -maxdepth 1 -name '.*part*')" ] || fail "a half-made bundle was left: $(ls -a "$WORK/out")"

if [ ${#namespace[@]} -eq 0 ]; then
  echo "bundle: SKIPPED the runs with hidden libraries (no mount namespace here); everything else passed"
  exit 77
fi
echo "bundle: all passed"
