#!/usr/bin/env bash
# Runs a command under a private X display (Xvfb) and a private D-Bus session bus, so
# that window, single-instance and notification tests never touch the user's desktop.
set -euo pipefail
if [ -z "${MARNOX_IN_DESKTOP:-}" ]; then
  export MARNOX_IN_DESKTOP=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
fi
exec "$@"
