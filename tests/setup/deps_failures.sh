#!/usr/bin/env bash
# The dependency set-up refuses a corrupted download with one clear message and leaves nothing
# half-built behind.   deps_failures.sh DEPS_DIR (the build's own, whose downloads are copied)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/deps/downloads"
cp "$deps"/downloads/* "$tmp/deps/downloads/"
orig=$(ls "$tmp/deps/downloads/"luajit_*.orig.tar.*)
printf 'tampered' >> "$orig"

"$root/tools/deps.sh" "$tmp/deps" luajit >"$tmp/out" 2>&1
status=$?
fail=
[ "$status" -ne 0 ] || { echo "FAIL: a corrupted download was accepted"; fail=1; }
grep -q "error: checksum mismatch for the kept $(basename "$orig")" "$tmp/out" ||
  { echo "FAIL: the message does not name the corrupted file"; fail=1; }
grep -q "run make again" "$tmp/out" || { echo "FAIL: the message does not say how to retry"; fail=1; }
[ ! -e "$orig" ] || { echo "FAIL: the corrupted file was kept"; fail=1; }
[ ! -e "$tmp/deps/luajit" ] || { echo "FAIL: a luajit result was left behind"; fail=1; }
[ -z "$(ls -d "$tmp"/deps/work.* 2>/dev/null)" ] || { echo "FAIL: a scratch folder was left behind"; fail=1; }
if [ -n "$fail" ]; then cat "$tmp/out"; exit 1; fi
echo "deps: a corrupted download is refused"
