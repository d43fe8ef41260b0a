#!/usr/bin/env bash
# Runs a command against a private Secret Service, so key-store tests never touch the user's keys:
# a throw-away home and XDG folders, a private D-Bus session bus, and a gnome-keyring daemon whose
# login keyring is created and unlocked with a throw-away password.
#
#   secret-service-session.sh COMMAND...          with the keyring running
#   secret-service-session.sh --none COMMAND...   on a private bus that has no secret service and
#                                                 cannot start one
#   secret-service-session.sh --no-collection COMMAND...
#                                                 with the keyring running in a fresh home that has no
#                                                 login keyring, so no default collection (a session
#                                                 started without the desktop's login); its prompt to
#                                                 create one fails, having no display
#   secret-service-session.sh --locked COMMAND... with the keyring running over a login keyring that
#                                                 is locked; its prompt to unlock fails likewise
set -euo pipefail

mode=keyring
case "${1:-}" in
  --none) mode=none; shift ;;
  --no-collection) mode=no-collection; shift ;;
  --locked) mode=locked; shift ;;
  --inside) mode=inside; shift ;;
esac

if [ "$mode" = inside ]; then
  # Inside the private bus: start the daemon, wait until it owns its name, run, stop it by its own id
  # (a daemon can outlive its bus otherwise).
  daemon=
  start_daemon() {  # with "unlock": the login keyring is created or unlocked with the throw-away password
    if [ "$1" = unlock ]; then
      gnome-keyring-daemon --foreground --unlock --components=secrets <<<"cueloom-test" \
        >>"$CUELOOM_KEYRING_ROOT/keyring.log" 2>&1 &
    else
      gnome-keyring-daemon --foreground --components=secrets </dev/null >>"$CUELOOM_KEYRING_ROOT/keyring.log" 2>&1 &
    fi
    daemon=$!
  }
  stop_daemon() {
    if [ -n "$daemon" ]; then kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
    daemon=
  }
  owned() {  # true once the daemon owns org.freedesktop.secrets (up to 10 s)
    for _ in $(seq 1 200); do
      if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true'; then
        return 0
      fi
      if ! kill -0 "$daemon" 2>/dev/null; then return 1; fi
      sleep 0.05
    done
    return 1
  }
  came_up() {
    if owned; then return 0; fi
    echo "secret-service-session: gnome-keyring did not come up on the private bus" >&2
    cat "$CUELOOM_KEYRING_ROOT/keyring.log" >&2 || true
    exit 1
  }
  trap stop_daemon EXIT
  case "$CUELOOM_KEYRING_MODE" in
    no-collection) start_daemon plain ;;
    locked)
      # A first daemon creates the login keyring; the second finds it on disk, locked.
      start_daemon unlock
      came_up
      stop_daemon
      start_daemon plain
      ;;
    *) start_daemon unlock ;;
  esac
  came_up
  status=0
  "$@" || status=$?
  exit "$status"
fi

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "secret-service-session: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

root=$(mktemp -d "${TMPDIR:-/tmp}/cueloom-keyring.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache" "$root/run"
chmod 700 "$root/run"
export CUELOOM_KEYRING_ROOT="$root" CUELOOM_KEYRING_MODE="$mode"
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION

status=0
if [ "$mode" = none ]; then
  # A session bus without service folders: nothing owns org.freedesktop.secrets, nothing is activated.
  cat >"$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-run-session --config-file="$root/bus.conf" -- "$@" || status=$?
else
  dbus-run-session -- bash "$0" --inside "$@" || status=$?
fi
exit "$status"
