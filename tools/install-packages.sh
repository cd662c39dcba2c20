#!/usr/bin/env bash
# Installs the Debian packages listed in tools/packages.txt (or the list given) that are not installed yet.
#   tools/install-packages.sh [LIST]     e.g. tools/bench-packages.txt, what make bench needs besides
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${1:-$here/packages.txt}

missing=()
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$pkg")
done < "$list"

if [ ${#missing[@]} -eq 0 ]; then
  echo "packages: all installed"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "packages: installing ${missing[*]}"
log=$(mktemp)
if ! { "${sudo[@]}" apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
     } >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  rm -f "$log"
  echo "error: installing Debian packages failed (${missing[*]})." >&2
  echo "       Check that apt can reach the configured package sources, then run make again." >&2
  exit 1
fi
rm -f "$log"
echo "packages: installed"
