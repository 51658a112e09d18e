#!/usr/bin/env bash
# The page's steps: install its packages, build it, test it. A no-op while there is no page.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"
[[ -f package.json ]] || exit 0
case "${1:-}" in
  install) [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund ;;
  build) npm run build ;;
  test) npm test ;;
  *) echo "usage: frontend.sh install|build|test" >&2; exit 2 ;;
esac
