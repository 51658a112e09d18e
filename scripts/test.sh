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
# Code laid out otherwise than .clang-format and the page's prettier settings say fails at once.
bash scripts/format.sh --check

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELLANE_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -LE e2e -j"$jobs"
bash scripts/frontend.sh test
# Listed first, then searched: grep -q ending the pipe early would make ctest's SIGPIPE (under
# pipefail) read as "no end-to-end tests", and they would be skipped without a word.
e2e_listed=$(ctest --test-dir build -N -L e2e)
if grep -q 'Test *#' <<<"$e2e_listed"; then
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --test-dir build --output-on-failure -L e2e
fi

# The package's kind of build, without the tests: its optimiser sees what the others do not.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTESSELLANE_WERROR=ON \
  -DTESSELLANE_BUILD_TESTS=OFF -DTESSELLANE_BUILD_BENCH=OFF
cmake --build build-release -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTESSELLANE_WERROR=ON -DTESSELLANE_SANITIZE=ON \
  -DTESSELLANE_BUILD_APP=OFF -DTESSELLANE_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
export UBSAN_OPTIONS=print_stacktrace=1
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-sanitize --output-on-failure -LE e2e -E test_updater -j"$jobs"
# LeakSanitizer's tracer crashes at exit among GLib's and GnuTLS's worker threads (it stops
# them under ptrace); the updater's tests run with address and undefined checks only.
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-sanitize --output-on-failure -R test_updater
echo "all tests passed"
