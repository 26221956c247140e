#!/usr/bin/env bash
# Builds and runs every test: once in an optimised build with warnings as errors,
# once in a Debug build under AddressSanitizer and UndefinedBehaviorSanitizer.
# Tests that touch the key store run inside a private D-Bus session with an
# unlocked gnome-keyring, so they never see the user's own keys.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  bash scripts/with-keyring.sh ctest --test-dir "$dir" --output-on-failure -j "$JOBS" -LE bench
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVEK_WERROR=ON
if [ "${ZARVEK_SKIP_SANITIZERS:-0}" != "1" ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DZARVEK_SANITIZE=ON -DZARVEK_WERROR=ON
fi
