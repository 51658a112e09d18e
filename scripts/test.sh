#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the native tests, the page's tests, the end-to-end tests, and the native tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh
bash scripts/frontend.sh install

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELLANE_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -LE e2e -j"$jobs"
bash scripts/frontend.sh test
if ctest --test-dir build -N -L e2e | grep -q 'Test *#'; then
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --test-dir build --output-on-failure -L e2e
fi

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTESSELLANE_WERROR=ON -DTESSELLANE_SANITIZE=ON \
  -DTESSELLANE_BUILD_APP=OFF -DTESSELLANE_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -LE e2e -j"$jobs"
echo "all tests passed"
