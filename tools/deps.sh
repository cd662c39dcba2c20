#!/usr/bin/env bash
# Fetches, verifies, patches and builds the script VMs and the binding layer as static libraries.
#
#   tools/deps.sh DEPS_DIR VM        (VM: luajit or lua51; luabind is built against it)
#
# Both VMs are always built (the language tests run on both). Each result lives in DEPS_DIR/<name>/ with
# a stamp of everything that went into it, so a second run fetches and builds nothing. Work happens in a
# scratch folder and is moved into place only when complete, so a failure never leaves a half-built tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps=${1:?usage: tools/deps.sh DEPS_DIR VM}
vm=${2:?usage: tools/deps.sh DEPS_DIR VM}
case "$vm" in luajit|lua51) ;; *) echo "error: VM must be luajit or lua51, not '$vm'" >&2; exit 1 ;; esac
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
downloads=$deps/downloads
jobs=${JOBS:-2}
retry="Fix the cause above, then run make again (it resumes where it stopped)."

fail() { echo "error: $*" >&2; echo "       $retry" >&2; exit 1; }

# --- fetching -------------------------------------------------------------------------------------

lock_rows() { grep -v '^#' "$root/tools/sources.lock" | awk -v p="$1" '$1 == p'; }

have_sources() {  # true when every file of package $1 is downloaded and verified
  local pkg=$1 file sum
  while read -r _ _ file sum; do
    [ -f "$downloads/$file" ] || return 1
  done < <(lock_rows "$pkg")
}

apt_ready=
apt_opts=()
# A package pinned to another Debian release than the machine's ("suite PACKAGE RELEASE" in the lock) is
# fetched from that release's sources on the same mirrors.
other_suites() { grep -v '^#' "$root/tools/sources.lock" | awk '$1 == "suite" { print $3 }' | sort -u; }
prepare_apt() {  # private deb-src configuration derived from this machine's own package sources
  [ -n "$apt_ready" ] && return
  local conf=$deps/apt suites
  mkdir -p "$conf/sources" "$conf/lists/partial" "$conf/cache/archives/partial"
  rm -f "$conf/sources/"*
  suites=$(other_suites | tr '\n' ' ')
  local found=
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$conf/sources/debian.sources"
    # the same entries for the other releases: those of the main archive (a suite without "-security"
    # or "-updates"), with the suites replaced
    [ -z "$suites" ] || awk -v suites="$suites" '
      function flush() { if (main) printf "%s\n", stanza; stanza = ""; main = 0 }
      /^[ \t]*$/ { flush(); next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i !~ /-/) main = 1; $0 = "Suites: " suites }
      /^Types:/ { $0 = "Types: deb-src" }
      { stanza = stanza $0 "\n" }
      END { flush() }' /etc/apt/sources.list.d/debian.sources > "$conf/sources/other-releases.sources"
    found=1
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$conf/sources/debian.list"
    local suite
    for suite in $suites; do
      grep '^deb ' /etc/apt/sources.list | awk -v s="$suite" '
        { for (i = 2; i < NF; i++) if ($i ~ /:\/\//) break }  # the suite follows the address
        i < NF && $(i + 1) !~ /-/ { $1 = "deb-src"; $(i + 1) = s; print }'
    done > "$conf/sources/other-releases.list"
    found=1
  fi
  [ -n "$found" ] || fail "no Debian package sources are configured on this machine (/etc/apt/sources.list.d/debian.sources)."
  apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$conf/sources"
            -o "Dir::State::Lists=$conf/lists" -o "Dir::Cache=$conf/cache" -o APT::Sandbox::User=root)
  echo "sources: reading the source package index"
  apt-get "${apt_opts[@]}" -qq update || fail "could not read the Debian source package index (apt-get update)."
  apt_ready=1
}

fetch() {  # downloads package $1 at its pinned version and verifies every file
  local pkg=$1 version file sum actual
  have_sources "$pkg" && return
  prepare_apt
  version=$(lock_rows "$pkg" | awk 'NR == 1 { print $2 }')
  local tmp; tmp=$(mktemp -d "$deps/fetch.XXXXXX")
  # without a Debian part in the lock, only the upstream tarball is fetched
  local only=()
  lock_rows "$pkg" | awk '$3 ~ /debian/' | grep -q . || only=(--tar-only)
  echo "sources: downloading $pkg $version"
  (cd "$tmp" && apt-get "${apt_opts[@]}" -qq source --download-only "${only[@]}" "$pkg=$version" >/dev/null) ||
    { rm -rf "$tmp"; fail "downloading the source package $pkg=$version failed."; }
  mkdir -p "$downloads"
  while read -r _ _ file sum; do
    [ -f "$tmp/$file" ] || { rm -rf "$tmp"; fail "the download of $pkg lacks $file."; }
    actual=$(sha256sum "$tmp/$file" | cut -d' ' -f1)
    [ "$actual" = "$sum" ] ||
      { rm -rf "$tmp"; fail "checksum mismatch for $file (expected $sum, got $actual); nothing was kept."; }
  done < <(lock_rows "$pkg")
  while read -r _ _ file _; do mv "$tmp/$file" "$downloads/$file"; done < <(lock_rows "$pkg")
  rm -rf "$tmp"
}

verify() {  # checks the kept downloads of package $1 again before they are built
  local pkg=$1 file sum
  while read -r _ _ file sum; do
    echo "$sum  $downloads/$file" | sha256sum --quiet -c - 2>/dev/null ||
      { rm -f "$downloads/$file"; fail "checksum mismatch for the kept $file; it was removed and will be fetched again."; }
  done < <(lock_rows "$pkg")
}

# --- building -------------------------------------------------------------------------------------

# The compiler option that writes the scratch folder $1 as $2 in what it builds (assertion messages' file
# names, debug information): no path of the build machine in a shipped program. It is part of this script,
# so a change here changes every stamp and the next run builds everything again.
prefix_map() { echo "-ffile-prefix-map=$1=$2"; }

# The stamp of a result: its sources, our patches, the Debian fixes we take and this script itself.
stamp_of() {
  local pkg=$1; shift
  { lock_rows "$pkg"; cat "$0"; for f in "$@"; do [ -e "$f" ] && find "$f" -type f | sort | xargs cat; done; } |
    sha256sum | cut -d' ' -f1
}

up_to_date() { [ -f "$1/.stamp" ] && [ "$(cat "$1/.stamp")" = "$2" ]; }

# Unpacks package $1's upstream tarball into $2 and applies the named Debian fixes (from its Debian part,
# when the lock has one), then our patches.
unpack() {
  local pkg=$1 dest=$2 ourpatches=$3; shift 3
  local orig debtar
  orig=$(lock_rows "$pkg" | awk '$3 ~ /orig/ { print $3 }')
  debtar=$(lock_rows "$pkg" | awk '$3 ~ /debian/ { print $3 }')
  mkdir -p "$dest"
  tar -xf "$downloads/$orig" -C "$dest"
  # some tarballs have a top folder, LuaJIT's has not
  if [ "$(ls -A "$dest" | wc -l)" -eq 1 ] && [ -d "$dest/$(ls -A "$dest")" ]; then
    local top; top=$(ls -A "$dest"); mv "$dest/$top"/* "$dest/$top"/.[!.]* "$dest/" 2>/dev/null || true; rmdir "$dest/$top"
  fi
  if [ -n "$debtar" ]; then
    mkdir -p "$dest/.debian"
    tar -xf "$downloads/$debtar" -C "$dest/.debian"
  fi
  local p
  for p in "$@"; do
    patch -s -p1 -d "$dest" < "$dest/.debian/debian/patches/$p" ||
      fail "the Debian fix $p does not apply to $pkg."
  done
  if [ -n "$ourpatches" ]; then
    for p in "$ourpatches"/*.patch; do
      patch -s -p1 --dry-run -d "$dest" < "$p" >/dev/null ||
        fail "our patch ${p#"$root"/} does not apply to $pkg (was the pinned version changed?)."
      patch -s -p1 -d "$dest" < "$p"
    done
  fi
}

build_luajit() {
  local out=$deps/luajit stamp
  stamp=$(stamp_of luajit "$root/language/luajit")
  if up_to_date "$out" "$stamp"; then echo "luajit: up to date (nothing fetched or built)"; return; fi
  fetch luajit; verify luajit
  echo "luajit: building"
  local work; work=$(mktemp -d "$deps/work.XXXXXX")
  # LuaJIT 2.1 as Debian 13 ships it (OpenResty's branch, which follows upstream): it already holds the
  # fixes that Debian applied to the older version for CVE-2024-25176, 25177 and 25178.
  unpack luajit "$work/src" "$root/language/luajit"
  # LUAJIT_ENABLE_CHECKHOOK: compiled code checks the hook mask at every trace entry and loop
  # iteration, so a count hook set from another thread or a signal handler (the frame watchdog,
  # Ctrl+C) stops a compiled loop too. Without it a hot endless loop never sees the hook.
  local ljmake=(make -s -C "$work/src/src" -j"$jobs" BUILDMODE=static
                CCOPT="-O2 -fno-omit-frame-pointer $(prefix_map "$work/src" luajit)" CCDEBUG="-g")
  "${ljmake[@]}" luajit.h libluajit.a luajit XCFLAGS="-DLUAJIT_ENABLE_CHECKHOOK" >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log" >&2; fail "building LuaJIT failed (log above)."; }
  mkdir -p "$work/out/include" "$work/out/lib" "$work/out/bin" "$work/out/test/lua"
  cp "$work/src/src/"{lua.h,luaconf.h,lualib.h,lauxlib.h,lua.hpp,luajit.h} "$work/out/include/"
  cp "$work/src/src/libluajit.a" "$work/out/lib/"
  # LuaJIT's own test suite (of the OpenResty additions), run by the language tests on the patched VM:
  # the stock interpreter, the tests and the jit.* modules they load
  cp "$work/src/src/luajit" "$work/out/bin/"
  cp -r "$work/src/t" "$work/out/test/"
  cp -r "$work/src/src/jit" "$work/out/test/lua/"
  # The same library without the check, only for the benchmark that measures what the check costs.
  # The define is read by lj_record.c alone, so only that file is compiled again.
  [ "$(grep -rl LUAJIT_ENABLE_CHECKHOOK "$work/src/src" --include='*.[ch]')" = "$work/src/src/lj_record.c" ] ||
    fail "LUAJIT_ENABLE_CHECKHOOK is read outside lj_record.c in this LuaJIT; update the baseline build in tools/deps.sh."
  rm -f "$work/src/src/lj_record.o"
  "${ljmake[@]}" libluajit.a >>"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log" >&2; fail "building LuaJIT without the hook check failed (log above)."; }
  cp "$work/src/src/libluajit.a" "$work/out/lib/libluajit-nocheck.a"
  echo "$stamp" > "$work/out/.stamp"
  rm -rf "$out"; mv "$work/out" "$out"; rm -rf "$work"
  echo "luajit: built"
}

build_lua51() {
  local out=$deps/lua51 stamp
  stamp=$(stamp_of lua5.1 "$root/language/lua51")
  if up_to_date "$out" "$stamp"; then echo "lua51: up to date (nothing fetched or built)"; return; fi
  fetch lua5.1; verify lua5.1
  echo "lua51: building"
  local work; work=$(mktemp -d "$deps/work.XXXXXX")
  unpack lua5.1 "$work/src" "$root/language/lua51" 0004-Fix-stack-overflow-in-vararg-functions.patch
  # Built as C++: a script error is then a C++ exception (luaconf.h), so raising one from C++ code runs
  # the destructors of the frames it leaves. The API therefore has C++ linkage: the headers are included
  # as they are, never inside extern "C" (our lua.hpp).
  make -s -C "$work/src/src" -j"$jobs" liblua.a CC=g++ \
       CFLAGS="-O2 -g -Wall -fno-omit-frame-pointer $(prefix_map "$work/src" lua5.1) -DLUA_USE_LINUX" >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log" >&2; fail "building Lua 5.1 failed (log above)."; }
  mkdir -p "$work/out/include" "$work/out/lib"
  cp "$work/src/src/"{lua.h,luaconf.h,lualib.h,lauxlib.h} "$work/out/include/"
  printf '%s\n' '// Lua 5.1 built as C++: its headers are included as C++ declarations.' \
    '#include "lua.h"' '#include "lualib.h"' '#include "lauxlib.h"' > "$work/out/include/lua.hpp"
  cp "$work/src/src/liblua.a" "$work/out/lib/"
  echo "$stamp" > "$work/out/.stamp"
  rm -rf "$out"; mv "$work/out" "$out"; rm -rf "$work"
  echo "lua51: built"
}

build_luabind() {  # against the chosen VM's headers
  local out=$deps/luabind-$vm stamp
  stamp=$(stamp_of luabind "$deps/$vm/.stamp" "$root/tools/patches/luabind")
  if up_to_date "$out" "$stamp"; then echo "luabind ($vm): up to date (nothing fetched or built)"; return; fi
  fetch luabind; verify luabind
  echo "luabind ($vm): building"
  local work; work=$(mktemp -d "$deps/work.XXXXXX")
  unpack luabind "$work/src" "$root/tools/patches/luabind" 02_fix_potential_null_ptr_dereference_in_adopt_policy.patch
  # build options header: the library defaults, and C++ linkage for Lua 5.1 (built as C++)
  local cplusplus=
  [ "$vm" = lua51 ] && cplusplus='#define LUABIND_CPLUSPLUS_LUA\n'
  printf "#ifndef LUABIND_BUILD_INFORMATION_HPP\n#define LUABIND_BUILD_INFORMATION_HPP\n$cplusplus#endif\n" \
    > "$work/src/luabind/build_information.hpp"
  mkdir -p "$work/obj"
  ls "$work/src/src/"*.cpp | xargs -P "$jobs" -I{} sh -c \
    'cd "$1/src" && g++ -std=c++17 -O2 -g -fno-omit-frame-pointer $4 -w -I"$1/src" -I"$2/include" -c "$3" -o "$1/obj/$(basename "$3" .cpp).o"' \
    _ "$work" "$deps/$vm" {} "$(prefix_map "$work/src" luabind) $(prefix_map "$deps/$vm" "$vm")" >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log" >&2; fail "building luabind failed (log above)."; }
  mkdir -p "$work/out/include" "$work/out/lib"
  ar rcs "$work/out/lib/libluabind.a" "$work/obj/"*.o
  cp -r "$work/src/luabind" "$work/out/include/"
  echo "$stamp" > "$work/out/.stamp"
  rm -rf "$out"; mv "$work/out" "$out"; rm -rf "$work"
  echo "luabind ($vm): built"
}

# A font file is needed at run time; the repository root is the demo game's working directory.
install_font() {
  local src=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  [ -f "$src" ] || fail "the font $src is missing (package fonts-dejavu-core)."
  cmp -s "$src" "$root/vavoreze.ttf" 2>/dev/null || cp "$src" "$root/vavoreze.ttf"
}

rm -rf "$deps"/work.* "$deps"/fetch.*
build_luajit
build_lua51
build_luabind
install_font
