#!/usr/bin/env bash
# The page's steps: install its packages, build it, test it, or run one command with its tools.
# A no-op while there is no page.
#
# The page's tools need a newer Node than some systems have (Debian 12 ships 18), so the
# system's npm only installs frontend/toolchain (a pinned Node, node-linux-<arch>, and npm);
# everything after that runs on those. The toolchain's Node is taken from its package folder:
# npm 9 (Debian 12's) drops the node_modules/.bin/node link when it skips the other
# architectures' packages, which name the same command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/frontend"
[[ -f package.json ]] || exit 0
toolchain=$PWD/toolchain/node_modules

fresh() { # folder with package-lock.json
  [[ -d $1/node_modules && $1/node_modules/.package-lock.json -nt $1/package-lock.json ]]
}

# Keep in step with "engines" in package.json.
node_fits() { # major minor
  (($1 == 20 && $2 >= 19)) || (($1 == 22 && $2 >= 12)) || (($1 > 22))
}

# Puts the toolchain first on PATH and checks the Node then found.
use_toolchain() {
  local bin version major minor
  [[ -d $toolchain/.bin ]] && PATH=$toolchain/.bin:$PATH
  for bin in "$toolchain"/node-linux-*/bin; do
    if [[ -x $bin/node ]]; then PATH=$bin:$PATH; fi
  done
  export PATH
  if ! version=$(node -p process.versions.node 2>/dev/null); then
    echo "frontend: no Node found; run 'bash scripts/frontend.sh install'" >&2
    exit 1
  fi
  IFS=. read -r major minor _ <<<"$version"
  if ! node_fits "$major" "$minor"; then
    cat >&2 <<EOF
frontend: Node $version ($(command -v node)) is too old for the page's tools, which need
Node ^20.19.0 or >=22.12.0 ("engines" in frontend/package.json). 'bash scripts/frontend.sh
install' brings one (frontend/toolchain) where the npm registry has node-linux-<arch> for this
machine ($(uname -m)); elsewhere install Node 20.19 or newer first.
EOF
    exit 1
  fi
}

case "${1:-}" in
  install)
    if ! fresh toolchain; then
      if ! command -v npm >/dev/null; then
        echo "frontend: npm not found; run 'bash scripts/install-deps.sh' first" >&2
        exit 1
      fi
      # The system's Node may be older than the toolchain's npm wants; it only unpacks it.
      (cd toolchain && npm ci --no-audit --no-fund --loglevel=error)
    fi
    use_toolchain
    fresh . || npm ci --no-audit --no-fund
    ;;
  build) use_toolchain; npm run build ;;
  test) use_toolchain; npm test ;;
  run) shift; use_toolchain; exec "$@" ;; # e.g. run node tests/views/run.mjs <filter>
  *) echo "usage: frontend.sh install|build|test|run COMMAND..." >&2; exit 2 ;;
esac
