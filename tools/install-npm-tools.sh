#!/usr/bin/env bash
# Installs the npm tools of the tests (the profile viewer and the browser driver of tests/profile) at the
# versions pinned in their package-lock.json, unless they are installed already at those versions.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

for dir in "$root/tests/profile"; do
  name=${dir#"$root"/}
  if cmp -s "$dir/package-lock.json" "$dir/node_modules/.package-lock-copy.json" 2>/dev/null; then
    echo "npm tools: $name up to date"
    continue
  fi
  command -v npm >/dev/null ||
    { echo "error: npm is missing; install Node.js with npm, then run make again." >&2; exit 1; }
  echo "npm tools: installing $name (package-lock.json)"
  log=$(mktemp)
  if ! (cd "$dir" && npm ci --no-audit --no-fund) >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    echo "error: installing the npm tools of $name failed (npm ci)." >&2
    echo "       Check that npm can reach its registry, then run make again." >&2
    exit 1
  fi
  rm -f "$log"
  cp "$dir/package-lock.json" "$dir/node_modules/.package-lock-copy.json"
done
