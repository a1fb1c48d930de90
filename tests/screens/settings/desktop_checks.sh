#!/bin/sh
# Runs the desktop checks of the settings screen on private session buses:
# the Spotify client secret is found by secret-tool in a fresh GNOME Keyring
# while the settings file lacks it, and so is the rekordbox database key; the notification status is "authorized"
# (2) with dunst on the bus and "denied" (1) without a notification server;
# under Xvfb, the screen's web console, admin, feedback, terms and privacy
# links reach a recording xdg-open first on PATH with their addresses.
# Exits 77 (skipped) when a tool is missing. JUKORA_XVFB_SERVERNUM is the
# first display number xvfb-run tries (99 unless set).
# Usage: desktop_checks.sh <test_screens_settings>
set -eu
BINARY="$1"
SERVERNUM="${JUKORA_XVFB_SERVERNUM:-99}"
for tool in dbus-run-session gnome-keyring-daemon secret-tool dunst xvfb-run; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: desktop checks skipped"
    exit 77
  fi
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/run"
chmod 700 "$WORK/run"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run"
export BINARY
# The tests' shared deadline, for the wait for the notification server below.
GIVE_UP_SECONDS=$(( $(sed -n "s/.*kGiveUpMs = \([0-9']*\);.*/\1/p" "$(dirname "$0")/../../common/Waits.h" | tr -d "'") / 1000 ))
export GIVE_UP_SECONDS

dbus-run-session -- sh -c '
  set -eu
  echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  JUKORA_SETTINGS_DESKTOP=keyring "$BINARY" --gtest_filter=SettingsDesktop.ClientSecretGoesToTheKeyringNotTheSettingsFile
  value=$(secret-tool lookup server com.jukora.app.streaming user spotifyClientSecret)
  if [ "$value" != "geheim-ä-7" ]; then
    echo "secret-tool found \"$value\" instead of the saved client secret" >&2
    exit 1
  fi
  echo "secret-tool sees the saved client secret"
  JUKORA_SETTINGS_DESKTOP=keyring "$BINARY" --gtest_filter=SettingsDesktop.RekordboxKeyGoesToTheKeyringNotTheSettingsFile
  value=$(secret-tool lookup server com.jukora.app user rekordboxDatabaseKey)
  if [ "$value" != "Db-Key_9" ]; then
    echo "secret-tool found \"$value\" instead of the saved rekordbox database key" >&2
    exit 1
  fi
  echo "secret-tool sees the saved rekordbox database key"
'

dbus-run-session -- sh -c '
  set -eu
  JUKORA_SETTINGS_EXPECT_NOTIFICATIONS=1 "$BINARY" --gtest_filter=SettingsDesktop.NotificationStatusFollowsTheServerOnTheBus
'

dbus-run-session -- xvfb-run -a -n "$SERVERNUM" sh -c '
  set -eu
  dunst >/dev/null 2>&1 &
  DUNST=$!
  end=$(( $(date +%s) + GIVE_UP_SECONDS ))
  while [ "$(date +%s)" -lt "$end" ]; do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q true; then break; fi
    sleep 0.1
  done
  status=0
  JUKORA_SETTINGS_EXPECT_NOTIFICATIONS=2 "$BINARY" --gtest_filter=SettingsDesktop.NotificationStatusFollowsTheServerOnTheBus || status=$?
  kill $DUNST 2>/dev/null || true
  exit $status
'

# The links: the layout on an X display, the opener a script that records its
# arguments (one line per call).
mkdir -p "$WORK/bin"
cat > "$WORK/bin/xdg-open" <<'STUB'
#!/bin/sh
printf '%s\n' "$*" >> "$JUKORA_XDG_OPEN_LOG"
STUB
chmod +x "$WORK/bin/xdg-open"
export JUKORA_XDG_OPEN_LOG="$WORK/opened" JUKORA_TEST_PLATFORM=xcb
PATH="$WORK/bin:$PATH" xvfb-run -a -n "$SERVERNUM" "$BINARY" \
  --gtest_filter=SettingsServiceTest.LinksOpenThroughTheDesktopsOpener
if [ "$(wc -l < "$JUKORA_XDG_OPEN_LOG")" -ne 5 ]; then
  echo "xdg-open was called $(wc -l < "$JUKORA_XDG_OPEN_LOG") times instead of 5:" >&2
  cat "$JUKORA_XDG_OPEN_LOG" >&2
  exit 1
fi
echo "xdg-open received:"
cat "$JUKORA_XDG_OPEN_LOG"
