#!/usr/bin/env bash
# The explorer's long run: a seeded random walk over the real window, one role (or all six in turn).
#
#   scripts/explore.sh --role R|all [--minutes N | --seconds N] [--seed S] [--build DIR]
#
# It uses the sanitizer build, build-asan/ (configured as make test's second stage and brought up to date
# here); --build build walks the optimised one instead. Each role's actions, log and captures land in
# <build>/explorer/<role>/; a finding prints the command that replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
role=
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --role) role=$2; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done
if [ -z "$role" ]; then
  echo "usage: scripts/explore.sh --role R|all [--minutes N | --seconds N] [--seed S] [--build DIR]" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" != build-asan ]; then echo "no build in $build" >&2; exit 2; fi
  cmake -S . -B build-asan -G Ninja -DZARVEK_PCH=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
    -DCMAKE_C_FLAGS_DEBUG="-g1" -DZARVEK_SANITIZE=ON -DZARVEK_WERROR=ON -DZARVEK_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target zarvek zarvek-server
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [ "$role" = all ]; then roles=(student teacher mentor branch-admin super-admin exam-station); else roles=("$role"); fi
failed=0
for r in "${roles[@]}"; do
  python3 tests/explorer/explore.py --source . --build "$build" --role "$r" "${args[@]}" || failed=1
done
exit $failed
