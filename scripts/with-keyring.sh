#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with its own unlocked
# gnome-keyring (password "zarvek-test"), so it never sees the user's own keys.
#
#   with-keyring.sh [--prompts] [--read-only] [--no-service] command...
#
#   --prompts     the key ring's unlock prompts show on a private Xvfb display
#                 with a window manager (DISPLAY is handed to the command too)
#   --read-only   the key ring's folder is read-only: it refuses every write
#   --no-service  a session bus without any key-ring service
#
# Without options an enclosing private session is reused.
set -euo pipefail
prompts=0 readonly_dir=0 no_service=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prompts) prompts=1 ;;
    --read-only) readonly_dir=1 ;;
    --no-service) no_service=1 ;;
    *) break ;;
  esac
  shift
done
if [ "$prompts$readonly_dir$no_service" = "000" ] && [ -n "${ZARVEK_IN_KEYRING:-}" ]; then exec "$@"; fi
export ZARVEK_IN_KEYRING=1
home=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  chmod -R u+w "$home" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

if [ "$prompts" = 1 ]; then
  # A display of our own: the prompter's window, and a window manager to focus it.
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  export DISPLAY=":$n"
  openbox >/dev/null 2>&1 &
  pids+=($!)
fi

config=()
if [ "$no_service" = 1 ]; then
  # The session bus alone: no activatable services at all.
  cat >"$home/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$home</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  config=(--config-file="$home/bus.conf")
fi

inner='
  export HOME="$1" READONLY="$2" NOSERVICE="$3"; shift 3
  export XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
  mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  if [ "$NOSERVICE" != 1 ]; then
    [ -n "${DISPLAY:-}" ] && dbus-update-activation-environment DISPLAY >/dev/null 2>&1 || true
    eval "$(printf "zarvek-test\n" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
    # The login collection is on disk before the command starts.
    for _ in $(seq 100); do [ -e "$XDG_DATA_HOME/keyrings/login.keyring" ] && break; sleep 0.05; done
  fi
  if [ "$READONLY" = 1 ] && [ "$(id -u)" = 0 ]; then
    # Root writes through file modes: a read-only mount, which the key ring
    # daemon sees too as it lives in this mount namespace.
    mount --bind "$XDG_DATA_HOME/keyrings" "$XDG_DATA_HOME/keyrings"
    mount -o remount,bind,ro "$XDG_DATA_HOME/keyrings"
  elif [ "$READONLY" = 1 ]; then
    # A user without root (make test with sudo only for the install) may not
    # mount; a folder without write permission refuses the writes just as well.
    chmod a-w "$XDG_DATA_HOME/keyrings"
  fi
  exec "$@"'
wrap=()
[ "$readonly_dir" = 1 ] && [ "$(id -u)" = 0 ] && wrap=(unshare -m)
"${wrap[@]}" dbus-run-session "${config[@]}" -- bash -c "$inner" _ "$home" "$readonly_dir" "$no_service" "$@"
