#!/usr/bin/env bash
# Runs a command on an X display of its own: a private Xvfb (1920 x 1200, 24 bit) on a free display
# number of its own (so parallel runs never collide), reachable only with a throw-away cookie, and with
# --window-manager an openbox on it. The command runs with DISPLAY, XAUTHORITY and QT_QPA_PLATFORM=xcb
# set. Every process started here is stopped by its own id when the command ends, whatever way it ends.
# A listing of a test program's tests (--gtest_list_tests) needs no display and runs without one.
#
#   xvfb-session.sh [--window-manager] COMMAND...
#
# The server and the window manager get a limit that holds on a loaded machine (CUELOOM_XVFB_WAIT
# seconds each, 60 unless set); whoever gives up says what it saw.
set -euo pipefail

manager=no
if [ "${1:-}" = --window-manager ]; then
  manager=yes
  shift
fi

for argument in "$@"; do
  if [ "$argument" = --gtest_list_tests ]; then
    QT_QPA_PLATFORM=offscreen exec "$@"
  fi
done

tools=(Xvfb xauth xprop od)
if [ "$manager" = yes ]; then tools+=(openbox); fi
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "xvfb-session: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

limit=${CUELOOM_XVFB_WAIT:-60}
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

# fail WHAT SEEN: says what did not come up, what was seen last, and the logs of what was started.
fail() {
  echo "xvfb-session: $1 within $limit s" >&2
  [ -n "${2:-}" ] && echo "xvfb-session: last seen: $2" >&2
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
# this session's client has reached it with its cookie. The server never resets: by default it does
# when its last client leaves, and a client connecting meanwhile (the window manager after the check
# below, or the test) would be turned away.
display=""
seen=""
deadline=$((SECONDS + limit))
while [ -z "$display" ] && [ "$SECONDS" -lt "$deadline" ]; do
  number=$((1000 + RANDOM % 30000))
  : >"$root/display"
  Xvfb ":$number" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset -auth "$root/server.auth" \
    3>"$root/display" >"$root/xvfb.log" 2>&1 &
  server=$!
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -s "$root/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  if [ -s "$root/display" ]; then
    xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
    if reply=$(xprop -display ":$number" -root _NET_SUPPORTING_WM_CHECK 2>&1); then
      display=$number
      break
    fi
    seen="display :$number announced, but its root window could not be read: $reply"
  elif kill -0 "$server" 2>/dev/null; then
    seen="Xvfb :$number runs but has not announced its display"
  else
    seen="Xvfb :$number ended ($(tail -n 1 "$root/xvfb.log" 2>/dev/null))"
  fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
done
[ -n "$display" ] || fail "Xvfb did not come up" "$seen"
export DISPLAY=":$display"

if [ "$manager" = yes ]; then
  # A home of its own, so no user configuration reaches it. The window manager's own sign that it
  # manages the screen: the root window names a child window, which names itself in turn and carries
  # the manager's name. Openbox writes that once it holds the screen, so a window mapped afterwards
  # is managed.
  mkdir -p "$root/wm-home"
  HOME="$root/wm-home" XDG_CONFIG_HOME="$root/wm-home" openbox --sm-disable >"$root/openbox.log" 2>&1 &
  wm=$!
  ready=no
  deadline=$((SECONDS + limit))
  seen="nothing on the root window yet"
  while [ "$SECONDS" -lt "$deadline" ]; do
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>&1 || true)
    child=$(sed -n 's/^_NET_SUPPORTING_WM_CHECK(WINDOW): window id # \(0x[0-9a-f]*\)$/\1/p' <<<"$check")
    if [ -n "$child" ]; then
      own=$(xprop -id "$child" _NET_SUPPORTING_WM_CHECK _NET_WM_NAME 2>&1 || true)
      seen="root: $check; window $child: ${own//$'\n'/; }"
      if grep -q "^_NET_SUPPORTING_WM_CHECK(WINDOW): window id # $child\$" <<<"$own" &&
         grep -q '^_NET_WM_NAME(UTF8_STRING) = "' <<<"$own"; then
        ready=yes
        break
      fi
    else
      seen="root: $check"
    fi
    if ! kill -0 "$wm" 2>/dev/null; then
      wait "$wm" 2>/dev/null && code=0 || code=$?
      wm=""
      seen="openbox ended with status $code; $seen"
      break
    fi
    sleep 0.05
  done
  [ "$ready" = yes ] || fail "openbox did not come up on $DISPLAY" "$seen"
fi

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
