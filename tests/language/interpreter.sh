#!/usr/bin/env bash
# Command-line behaviour of the stand-alone interpreter: -e, a file with arguments, "-" and standard
# input, errors on standard error with exit code 1; -j with the jit.* modules shipped beside it (LuaJIT).
#   interpreter.sh BINARY
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# expect NAME WANT_STATUS WANT_STDOUT WANT_STDERR_PATTERN -- COMMAND...  (stdin from $input)
# An empty pattern means standard error must stay empty.
expect() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4; shift 5
  local out err status
  out=$(printf '%s' "${input:-}" | "$@" 2>"$tmp/err"); status=$?
  err=$(cat "$tmp/err")
  local err_ok=1
  if [ -z "$want_err" ]; then [ -z "$err" ] || err_ok=
  else grep -qE -- "$want_err" <<<"$err" || err_ok=
  fi
  if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ] || [ -z "$err_ok" ]; then
    echo "FAIL $name: status $status (want $want_status)"
    echo "  stdout: $out"; echo "  want:   $want_out"
    echo "  stderr: $err"; echo "  want /$want_err/"
    failures=$((failures + 1))
  fi
}

printf 'print(select("#", ...), table.concat({...}, ","), arg[0], arg[2])\n' > "$tmp/args.lua"
printf 'local t = {}\nt.x = nil + 1\n' > "$tmp/fails.lua"
printf 'for i = 1, 3 do\n  if i == 2 then continue end\n  print(i)\nend\n' > "$tmp/loop.lua"

input=
expect "-e runs code"            0 "9"  '' -- "$bin" -e 'local s=0 for i=1,5 do if i%2==0 then continue end s=s+i end print(s)'
expect "several -e in order"     0 $'1\n2' '' -- "$bin" -e 'x = 1' -e 'print(x)' -e 'print(x + 1)'
expect "-e with a syntax error"  1 ""   "no loop to continue near '<eof>'" -- "$bin" -e 'continue'
expect "a file with arguments"   0 "2	a,b	$tmp/args.lua	b" '' -- "$bin" "$tmp/args.lua" a b
expect "a file using continue"   0 $'1\n3' '' -- "$bin" "$tmp/loop.lua"
expect "a runtime error"         1 ""   "fails.lua:2: attempt to perform arithmetic on a nil value" -- "$bin" "$tmp/fails.lua"
expect "the traceback"           1 ""   "stack traceback" -- "$bin" "$tmp/fails.lua"
expect "a missing file"          1 ""   "cannot open" -- "$bin" "$tmp/missing.lua"
expect "-e then a file"          0 "1	x	$tmp/args.lua	nil" '' -- "$bin" -e 'a = 1' "$tmp/args.lua" x
expect "unknown option"          1 ""   "unknown option '-q'" -- "$bin" -q
expect "-e without code"         1 ""   "usage:" -- "$bin" -e
expect "version"                 0 "holloway-lua ("  '' -- sh -c "\"$bin\" -v | cut -c1-14"
input='print(1 + 1)'
expect "- reads standard input"  0 "2"  '' -- "$bin" -
expect "no script reads stdin"   0 "2"  '' -- "$bin"
input='for i = 1, 2 do continue end print("done", ...)'
expect "- takes arguments"       0 "done	p	q" '' -- "$bin" - p q

# -j: LuaJIT's jit.* modules of the built VM, found beside the program (build/lua/jit/).
printf 'local function hot(n)\n  local s = 0\n  for i = 1, n do s = s + math.sin(i) end\n  return s\nend\nprint(hot(2e7) ~= 0)\n' > "$tmp/hot.lua"
input=
if "$bin" -v | grep -q LuaJIT; then
  expect "every jit module loads" 0 "ok" '' -- "$bin" -e 'for _, m in ipairs{"jit.p", "jit.v", "jit.dump", "jit.bc",
    "jit.bcsave", "jit.zone", "jit.vmdef", "jit.dis_x64"} do assert(type(require(m)) == "table", m) end print("ok")'
  expect "-jp puts the hot line on top" 0 "true" '' -- \
    sh -c "\"\$0\" -jp=l,$tmp/p.txt $tmp/hot.lua && head -n 1 $tmp/p.txt | grep -qE '^ *[0-9]+%  hot.lua:3\$'" "$bin"
  expect "-jv writes the traces" 0 "true" '' -- \
    sh -c "\"\$0\" -jv=$tmp/v.txt $tmp/hot.lua && grep -q 'TRACE   1 .*hot.lua:3 loop' $tmp/v.txt" "$bin"
  expect "-joff"                  0 "false" '' -- "$bin" -joff -e 'print((jit.status()))'
  expect "-j with no such module" 1 "" "module 'jit.nothere' not found" -- "$bin" -jnothere -e ''
else
  expect "-j needs LuaJIT"        1 "" "-jp needs LuaJIT" -- "$bin" -jp "$tmp/hot.lua"
fi

if [ "$failures" -gt 0 ]; then echo "$failures failed"; exit 1; fi
echo "interpreter: all passed ($bin)"
