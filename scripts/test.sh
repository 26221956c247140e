#!/usr/bin/env bash
# Builds and runs every test: once in an optimised build with warnings as errors,
# and, on four cores or more, once in a Debug build under AddressSanitizer and
# UndefinedBehaviorSanitizer.
# Tests that touch the key store run inside a private D-Bus session with an
# unlocked gnome-keyring, so they never see the user's own keys.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
started=$SECONDS

build_and_test() {
  local dir=$1 leave_out=$2; shift 2
  local start=$SECONDS
  cmake -S . -B "$dir" -G Ninja -DZARVEK_PCH=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  echo "== $dir built in $((SECONDS - start)) s"
  start=$SECONDS
  bash scripts/with-keyring.sh ctest --test-dir "$dir" --output-on-failure -j "$JOBS" -LE "$leave_out"
  echo "== $dir tested in $((SECONDS - start)) s"
}

# The sanitizer build about doubles the suite's time. On fewer than four cores
# (a small CI machine) it would not fit the run's budget, so there it runs only
# when asked for with ZARVEK_SANITIZERS=1; ZARVEK_SANITIZERS=0 skips it anywhere.
sanitize=${ZARVEK_SANITIZERS:-auto}
if [ "${ZARVEK_SKIP_SANITIZERS:-0}" = "1" ]; then sanitize=0; fi
if [ "$sanitize" = auto ]; then
  if [ "$(nproc)" -ge 4 ]; then sanitize=1; else sanitize=0; fi
  [ "$sanitize" = 1 ] || echo "== $(nproc) cores: the ASan/UBSan stage is skipped (ZARVEK_SANITIZERS=1 runs it)"
fi
# Optimised without debug information: the tests need no symbols here, and
# debug information doubles what the linker writes. The tests' own code is not
# optimised: that halves its compile time and the program under test still is.
# The benchmarks (never run here) are built only where the sanitizer stage runs
# too: a small machine spends its budget on the tests.
if [ "$sanitize" = 1 ]; then benchmarks=ON; else benchmarks=OFF; fi
# The explorer of the real window walks the sanitizer build; where that stage is skipped, the optimised one.
if [ "$sanitize" = 1 ]; then leave_out='bench|explorer'; else leave_out=bench; fi
build_and_test build "$leave_out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DZARVEK_WERROR=ON -DZARVEK_OPTIMIZE_TESTS=OFF \
  -DZARVEK_BENCHMARKS="$benchmarks"
if [ "$sanitize" = "1" ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Line tables are enough for the sanitizers' stack traces; benchmarks are not run here.
  build_and_test build-asan bench -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" \
    -DZARVEK_SANITIZE=ON -DZARVEK_WERROR=ON -DZARVEK_BENCHMARKS=OFF
fi
echo "== every stage done in $((SECONDS - started)) s"
