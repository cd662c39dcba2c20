#!/usr/bin/env bash
# Installs the test tools that come from npm: the Debug Adapter Protocol client of the VS Code debug
# adapter project, at the versions pinned in tests/dap/package-lock.json (npm ci checks every package
# against the lock's hashes). Node.js and npm come from Debian when the machine has neither.
# A second run does nothing when the installed packages match the lock.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/tests/dap

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "test tools: installing nodejs and npm"
  log=$(mktemp)
  if ! { "${sudo[@]}" apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends nodejs npm
       } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    echo "error: installing nodejs and npm from Debian failed; check that apt can reach its sources, then run make again." >&2
    exit 1
  fi
  rm -f "$log"
fi

# npm keeps a copy of the lock it installed from; equal to ours, nothing is to be done.
if [ -f "$dir/node_modules/.package-lock.json" ] && [ -d "$dir/node_modules/@vscode/debugadapter-testsupport" ] &&
   [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ]; then
  echo "test tools: up to date"
  exit 0
fi
echo "test tools: npm ci in tests/dap"
if ! (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error); then
  echo "error: npm ci in tests/dap failed (the packages pinned in tests/dap/package-lock.json); check that npm can reach its registry, then run make again." >&2
  exit 1
fi
