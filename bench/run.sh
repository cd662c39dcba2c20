#!/usr/bin/env bash
# Benchmarks, printed as ratios measured in this one run.
#   bench/run.sh BUILD
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)

echo "== continue against if/else (same loop, same VM; about 1 means no cost)"
declare -A cont
for vm in luajit lua51; do
  out=$("$build/holloway-lua-$vm" "$here/continue_loop.lua")
  c=$(awk '$1 == "continue" { print $2 }' <<<"$out")
  i=$(awk '$1 == "ifelse" { print $2 }' <<<"$out")
  cont[$vm]=$c
  awk -v vm="$vm" -v c="$c" -v i="$i" \
    'BEGIN { printf "%-7s continue %.4fs  if/else %.4fs  ratio %.2f\n", vm, c, i, (i > 0 ? c / i : 0) }'
done
echo "== LuaJIT against Lua 5.1 (the loop with continue)"
awk -v j="${cont[luajit]}" -v l="${cont[lua51]}" \
  'BEGIN { printf "luajit %.4fs  lua51 %.4fs  LuaJIT is %.1f times as fast\n", j, l, (j > 0 ? l / j : 0) }'

# Native benchmarks (Google Benchmark), when built.
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
