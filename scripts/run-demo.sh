#!/usr/bin/env bash
# Starts the local server with the demo data and the program pointed at it.
# With a session bus the user's own key ring keeps the session; without one the
# program runs inside a private session bus with a key ring of its own, unlocked
# and thrown away at exit (as the tests do), so signing in works on a bare machine.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
if [ $# -gt 0 ]; then shift; fi
port=${ZARVEK_DEMO_PORT:-8787}
if [ -x "$BUILD/zarvek-server" ]; then
  # ZARVEK_DEMO_SERVER_ARGS adds server options (the real-window tests pass --test-mode).
  # shellcheck disable=SC2086
  "$BUILD/zarvek-server" --port "$port" --data server/demo_data.json ${ZARVEK_DEMO_SERVER_ARGS:-} &
  server=$!
  trap 'kill $server 2>/dev/null || true' EXIT
  export ZARVEK_API_BASE="http://127.0.0.1:$port/test/api"
fi

program=("$BUILD/zarvek" "$@")
bus_socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "$bus_socket" ]; then
  echo "No session bus found; using a private one with its own key ring." >&2
  program=(bash scripts/with-keyring.sh "${program[@]}")
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; starting under Xvfb." >&2
  xvfb-run -a -s "-screen 0 1600x1000x24" "${program[@]}"; exit $?
fi
"${program[@]}"
