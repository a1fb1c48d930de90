#!/bin/sh
# Runs the keychain test against a real Secret Service: a private D-Bus session
# with a freshly unlocked GNOME Keyring in a temporary home, then checks the
# stored item with secret-tool, as another program on the desktop would see it.
# Usage: keychain_secret_service.sh <test binary>
set -eu
BINARY="$1"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/run"
chmod 700 "$WORK/run"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run"
export JUKORA_SECRET_SERVICE_TEST=1 BINARY

exec dbus-run-session -- sh -c '
  set -eu
  echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$BINARY" --gtest_filter=SecretServiceKeychain.*
  value=$(secret-tool lookup server com.jukora.app user refreshToken)
  if [ "$value" != "rt-ä-42" ]; then
    echo "secret-tool found \"$value\" instead of the saved refresh token" >&2
    exit 1
  fi
  if secret-tool lookup server com.jukora.app user djUuid >/dev/null 2>&1; then
    echo "the deleted item is still in the keyring" >&2
    exit 1
  fi
  echo "secret-tool sees the saved item"
'
