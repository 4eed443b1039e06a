#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, then the sanitizer build,
# then the thread-sanitizer build of the tests marked THREADS.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
if [ "$(id -u)" != 0 ]; then
  echo "test.sh: run as root (the system tests run in a sandbox that needs namespaces)" >&2
  exit 1
fi

scripts/install-deps.sh
scripts/check-fonts.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=suppressions=$PWD/scripts/tsan.supp

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DVEXA_BENCH=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DVEXA_SANITIZE=ON

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target threads_tests
ctest --test-dir build-tsan -L threads --output-on-failure -j "$jobs"
echo "All tests passed (normal, sanitizer and thread-sanitizer builds)."
