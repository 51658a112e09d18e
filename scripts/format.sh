#!/usr/bin/env bash
# Formats the native code as .clang-format says and the page's as frontend/.prettierrc.json
# says. With --check it changes nothing and fails on the first file not so formatted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t native < <(git ls-files '*.cpp' '*.hpp' '*.c' '*.h')
# The page's scripts; its style sheet keeps the one-rule-a-line layout it is read in.
page=('src/**/*.{ts,tsx}' 'tests/**/*.{ts,mjs,js}' vite.config.ts)
if [[ ${1:-} == --check ]]; then
  clang-format --dry-run -Werror "${native[@]}"
  bash scripts/frontend.sh run npx prettier --check --log-level warn "${page[@]}"
else
  clang-format -i "${native[@]}"
  bash scripts/frontend.sh run npx prettier --write --log-level warn "${page[@]}"
fi
