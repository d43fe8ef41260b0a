#!/usr/bin/env bash
# Runs a command on an X display of its own: a private Xvfb (1920 x 1200, 24 bit) on a free display
# number of its own (so parallel runs never collide), reachable only with a throw-away cookie, and with --window-manager an openbox on it. The command runs with DISPLAY,
# XAUTHORITY and QT_QPA_PLATFORM=xcb set. Every process started here is stopped by its own id when the
# command ends, whatever way it ends.
#
#   xvfb-session.sh [--window-manager] COMMAND...
set -euo pipefail

manager=no
if [ "${1:-}" = --window-manager ]; then
  manager=yes
  shift
fi

tools=(Xvfb xauth xprop od)
if [ "$manager" = yes ]; then tools+=(openbox); fi
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "xvfb-session: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

root=$(mktemp -d "${TMPDIR:-/tmp}/cueloom-xvfb.XXXXXX")
server=""
wm=""
stop_all() {
  for pid in $wm $server; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$root"
}
trap stop_all EXIT

fail() {
  echo "xvfb-session: $1" >&2
  for log in "$root"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; cat "$log" >&2; }
  done
  exit 1
}

# The server accepts every cookie of its authority file, whatever display the entry names; the client
# file gets the same cookie under the display of the server.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$root/server.auth" "$root/client.auth"
xauth -q -f "$root/server.auth" add :0 . "$cookie"
export XAUTHORITY="$root/client.auth"

# A display number of its own, picked at random among many: a server of another session may hold a
# number without this session seeing its lock file (a private /tmp), so the server is only taken once
# this session's client has reached it with its cookie.
display=""
for _ in $(seq 1 20); do
  number=$((1000 + RANDOM % 30000))
  : >"$root/display"
  Xvfb ":$number" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -auth "$root/server.auth" \
    3>"$root/display" >"$root/xvfb.log" 2>&1 &
  server=$!
  for _ in $(seq 1 500); do
    [ -s "$root/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.02
  done
  if [ -s "$root/display" ]; then
    xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
    if xprop -display ":$number" -root >/dev/null 2>&1; then
      display=$number
      break
    fi
  fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
done
[ -n "$display" ] || fail "Xvfb did not come up"
export DISPLAY=":$display"

if [ "$manager" = yes ]; then
  # A home of its own, so no user configuration reaches it; ready once it has published its desktops
  # on the root window (it announces itself a little earlier than that).
  mkdir -p "$root/wm-home"
  HOME="$root/wm-home" XDG_CONFIG_HOME="$root/wm-home" openbox --sm-disable >"$root/openbox.log" 2>&1 &
  wm=$!
  ready=no
  for _ in $(seq 1 500); do
    if xprop -root _NET_CURRENT_DESKTOP 2>/dev/null | grep -q '= '; then
      ready=yes
      break
    fi
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.02
  done
  [ "$ready" = yes ] || fail "openbox did not come up"
fi

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
