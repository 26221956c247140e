#!/usr/bin/env bash
# with-a11y-bus.sh ADDRESS_FILE command...: an accessibility bus (AT-SPI2) on the session bus the command is
# given, as a desktop session has one; its address goes to ADDRESS_FILE for the reader's side.
set -euo pipefail
out=$1
shift
# Asking for the address starts the bus (at-spi-bus-launcher is activated on the session bus).
addr=
for _ in $(seq 400); do
  addr=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    2>/dev/null | tr -d ' ') && [ -n "$addr" ] && break
  sleep 0.05
done
printf '%s\n' "$addr" >"$out.part"
mv "$out.part" "$out"
exec "$@"
