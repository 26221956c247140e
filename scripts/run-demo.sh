#!/usr/bin/env bash
# Starts the local server with the demo data and the program pointed at it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
port=${ZARVEK_DEMO_PORT:-8787}
if [ -x "$BUILD/zarvek-server" ]; then
  "$BUILD/zarvek-server" --port "$port" --data server/demo_data.json &
  server=$!
  trap 'kill $server 2>/dev/null || true' EXIT
  export ZARVEK_API_BASE="http://127.0.0.1:$port/test/api"
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; starting under Xvfb." >&2
  xvfb-run -a "$BUILD/zarvek" "$@"; exit $?
fi
"$BUILD/zarvek" "$@"
