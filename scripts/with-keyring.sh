#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring.
set -euo pipefail
if [ -n "${ZARVEK_IN_KEYRING:-}" ]; then exec "$@"; fi
export ZARVEK_IN_KEYRING=1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
exec dbus-run-session -- bash -c '
  export HOME="$1"; shift
  export XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
  mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  eval "$(printf "zarvek-test\n" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  "$@"' _ "$home" "$@"
