#!/usr/bin/env bash
# Benchmarks, printed as ratios measured in this one run.
#   bench/run.sh BUILD
# The host's benchmarks open a window: without a display they run under xvfb-run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${HOLLOWAY_BENCH_IN_X:-}" ]; then
  exec env HOLLOWAY_BENCH_IN_X=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$build"
fi
export ALSOFT_DRIVERS=null QUARN_VSYNC=0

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

echo "== LuaJIT's hook check in compiled loops (the frame watchdog): with against without (about 1 means no cost)"
with=$("$build/holloway-lua-luajit" "$here/hook_check.lua")
without=$("$build/bench/holloway-lua-luajit-nocheck" "$here/hook_check.lua")
for kernel in sum array global pairs; do
  awk -v k="$kernel" -v w="$(awk -v k="$kernel" '$1 == k { print $2 }' <<<"$with")" \
      -v o="$(awk -v k="$kernel" '$1 == k { print $2 }' <<<"$without")" \
    'BEGIN { printf "%-7s with %.4fs  without %.4fs  ratio %.2f\n", k, w, o, (o > 0 ? w / o : 0) }'
done

echo "== frame loop (goal: the host under 10% over the bare loop)"
"$here/frame_loop.sh" "$build" 3

echo "== script machinery: bound calls against bare Lua C functions, sound start, reload"
out=$(HOLLOWAY_ROOT=$root "$build/bench/bench_host" --benchmark_min_time=0.3 --benchmark_format=csv 2>/dev/null)
grep '^resident' <<<"$out"
csv=$(grep '^"BM_\|^BM_' <<<"$out" | tr -d '"')
ns() {  # real time per iteration in ns, whatever unit the row is in
  awk -F, -v n="$1" '$1 == n { f = ($5 == "ms" ? 1e6 : $5 == "us" ? 1e3 : $5 == "s" ? 1e9 : 1); print $3 * f }' <<<"$csv"
}
awk -v b="$(ns BM_BoundIsKeyDownFrame)" -v r="$(ns BM_BareIsKeyDownFrame)" \
  'BEGIN { printf "IsKeyDownFrame(\"a\"): bound %.0f ns, bare %.0f ns per call, ratio %.2f\n", b / 1000, r / 1000, b / r }'
awk -v b="$(ns BM_BoundTextMove)" -v r="$(ns BM_BareTextMove)" \
  'BEGIN { printf "Text:Move(x, y): bound %.0f ns, bare %.0f ns per call, ratio %.2f\n", b / 1000, r / 1000, b / r }'
awk -v s="$(ns BM_CachedPlaySound)" 'BEGIN { printf "PlaySound_Core with a cached sample: %.1f us per start\n", s / 1000 }'
awk -v s="$(ns BM_Reload)" 'BEGIN { printf "F12 reload of a small game: %.2f ms\n", s / 1e6 }'

echo "== the gl table: calls against minimal Lua C functions doing the same GL call (goals: 1.3, 1.3, 1.5)"
csv=$("$build/bench/bench_gl" --benchmark_min_time=0.3 --benchmark_format=csv 2>/dev/null | grep '^"BM_\|^BM_' | tr -d '"')
ratio() {
  awk -v g="$(ns "$2")" -v m="$(ns "$3")" -v what="$1" \
    'BEGIN { printf "%s: gl %.1f ns, minimal %.1f ns per call, ratio %.2f\n", what, g / 1000, m / 1000, g / m }'
}
ratio 'gl.Vertex(x, y)' BM_GlVertex BM_MinimalVertex
ratio 'gl.Color(r, g, b, a)' BM_GlColor BM_MinimalColor
ratio 'gl.Enable("BLEND") against an integer' BM_GlEnable BM_MinimalEnable
awk -v h="$(ns BM_LookupAllNames)" -v l="$(ns BM_LinearScanAllNames)" \
  'BEGIN { printf "name lookup of all 587 names: hashed %.1f ns, linear scan %.1f ns per name, %.0f times as fast\n", h / 587, l / 587, l / h }'

# Native benchmarks of other modules (Google Benchmark), when built.
for b in "$build"/bench/bench_*; do
  case "$(basename "$b")" in bench_host|bench_bare_loop|bench_gl) continue ;; esac
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
