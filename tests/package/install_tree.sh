#!/usr/bin/env bash
# The installed tree, as the Debian package holds it: "cmake --install" of the
# build into a temporary prefix (never the system) installs the programs, the
# Python module, the desktop entry, the icons, the metadata, the user unit and
# the package's documents, and nothing else; the desktop entry and the
# metadata are valid; the installed programs print their version and help
# without a display; the installed service answers /api/health, and the
# installed app starts offscreen against it without a missing QML module or
# resource.
#   install_tree.sh <build dir> <source dir>
set -euo pipefail
BUILD=${1:?build dir}
SRC=${2:?source dir}
APP_ID=app.jukora.Jukora
source "$SRC/tests/common/waits.sh"
source "$SRC/tests/common/children.sh"
for tool in desktop-file-validate appstreamcli python3 readelf man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/install-deps)"; exit 77
  fi
done
VERSION=$(sed -n 's/^project(Jukora VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")

TMP=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

PREFIX="$TMP/usr"
cmake --install "$BUILD" --prefix "$PREFIX" > "$TMP/install.log" || { cat "$TMP/install.log"; fail "cmake --install"; }

# --- Layout: exactly these files.
{
  for program in jukora jukora-service jukora-cdjlink jukora-overlay-server; do
    echo "bin/$program"
    echo "share/man/man1/$program.1.gz"
  done
  echo lib/systemd/user/jukora-service.service
  echo "share/applications/$APP_ID.desktop"
  echo share/doc/jukora/changelog.gz
  echo share/doc/jukora/copyright
  (cd "$SRC/resources/icons" && find hicolor -type f -printf 'share/icons/%p\n')
  (cd "$SRC/python" && find rekordbox_bridge -name '*.py' -printf 'share/jukora/python/%p\n')
  echo "share/metainfo/$APP_ID.metainfo.xml"
} | sort > "$TMP/expected"
(cd "$PREFIX" && find . -type f -printf '%P\n' -o -type l -printf '%P\n' | sort) > "$TMP/installed"
if ! diff -u "$TMP/expected" "$TMP/installed"; then fail "the installed files differ from the layout (- missing, + unexpected)"; fi
for program in jukora jukora-service jukora-cdjlink jukora-overlay-server; do
  [ -x "$PREFIX/bin/$program" ] || fail "bin/$program is not executable"
  # Nothing of ours is a shared library: an installed program searches no folder of its own.
  if readelf -d "$PREFIX/bin/$program" | grep -E '\((RPATH|RUNPATH)\)'; then fail "bin/$program carries a run-time search path"; fi
  # The manual page is well-formed roff and names its program.
  MANWIDTH=80 man --warnings -l "$PREFIX/share/man/man1/$program.1.gz" > "$TMP/man.txt" 2> "$TMP/man.err" || fail "man $program"
  [ ! -s "$TMP/man.err" ] || fail "man $program warns: $(cat "$TMP/man.err")"
  grep -q "^NAME" "$TMP/man.txt" && grep -q "$program" "$TMP/man.txt" || fail "the manual page of $program has no NAME naming it"
done
for size in 16x16 32x32 48x48 64x64 128x128 256x256 512x512 scalable; do
  ls "$PREFIX/share/icons/hicolor/$size/apps/$APP_ID".* >/dev/null 2>&1 || fail "no $size icon"
done

# --- Desktop entry, metadata, unit.
DESKTOP="$PREFIX/share/applications/$APP_ID.desktop"
desktop-file-validate "$DESKTOP" || fail "desktop-file-validate"
grep -qx 'MimeType=x-scheme-handler/jukora;' "$DESKTOP" || fail "the desktop entry does not handle jukora: addresses"
grep -qx "Icon=$APP_ID" "$DESKTOP" || fail "the desktop entry does not name the installed icon"
grep -qx 'Exec=jukora %u' "$DESKTOP" || fail "the desktop entry does not start jukora from the PATH"
grep -qx 'StartupWMClass=jukora' "$DESKTOP" || fail "the desktop entry does not name the window's class"
METAINFO="$PREFIX/share/metainfo/$APP_ID.metainfo.xml"
appstreamcli validate --no-net --explain "$METAINFO" || fail "appstreamcli validate"
grep -q "<release version=\"$VERSION\"" "$METAINFO" || fail "the metadata has no release $VERSION"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$METAINFO" || fail "the metadata does not launch the entry"
grep -q '<mediatype>x-scheme-handler/jukora</mediatype>' "$METAINFO" || fail "the metadata does not provide jukora: addresses"
UNIT="$PREFIX/lib/systemd/user/jukora-service.service"
grep -qx "ExecStart=$PREFIX/bin/jukora-service" "$UNIT" || fail "the unit does not start the installed service: $(grep ExecStart "$UNIT")"
mkdir -p "$TMP/home" "$TMP/runtime"
chmod 700 "$TMP/runtime"
if command -v systemd-analyze >/dev/null 2>&1; then
  # The unit as installed, its program looked up in the temporary prefix.
  XDG_RUNTIME_DIR="$TMP/runtime" systemd-analyze verify --user "$UNIT" || fail "systemd-analyze verify"
fi

# --- The installed programs without a display.
NODISPLAY=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
[ "$("${NODISPLAY[@]}" "$PREFIX/bin/jukora" --version)" = "Jukora $VERSION" ] || fail "jukora --version"
"${NODISPLAY[@]}" "$PREFIX/bin/jukora" --help > "$TMP/help" || fail "jukora --help"
grep -q -- '--server <url>' "$TMP/help" || fail "jukora --help does not list --server: $(cat "$TMP/help")"
for program in jukora-service jukora-cdjlink jukora-overlay-server; do
  [ "$("${NODISPLAY[@]}" "$PREFIX/bin/$program" --version)" = "$program $VERSION" ] || fail "$program --version"
done

# --- The installed service and the installed app against it.
wait_for_line() {  # <file> <pattern> <pid>: until the line shows; fails when the process ends first
  local end=$(( SECONDS + GIVE_UP_SECONDS ))
  while [ "$SECONDS" -lt "$end" ]; do
    grep -q -- "$2" "$1" && return 0
    kill -0 "$3" 2>/dev/null || { cat "$1" >&2; fail "the program ended before \"$2\""; }
    sleep 0.1
  done
  cat "$1" >&2
  fail "no \"$2\" within $GIVE_UP_SECONDS s"
}
"${TIED[@]}" "$PREFIX/bin/jukora-service" --port 0 --data-dir "$TMP/service-data" > "$TMP/service.log" 2>&1 &
PIDS+=($!)
wait_for_line "$TMP/service.log" '\[Service\] ready on ' "${PIDS[0]}"
BASE=$(sed -n 's/.*\[Service\] ready on \(http[^ ]*\).*/\1/p' "$TMP/service.log" | head -n 1)
BASE=${BASE%/}
python3 - "$BASE/api/health" <<'PY' || fail "/api/health"
import json, sys, urllib.request
with urllib.request.urlopen(sys.argv[1], timeout=20) as reply:
    assert reply.status == 200 and json.load(reply).get("status") == "ok"
PY

# The app in a home of its own: its settings, keychain (no session bus) and
# single-instance socket never meet the machine's.
HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/home/.config" XDG_DATA_HOME="$TMP/home/.local/share" \
  XDG_CACHE_HOME="$TMP/home/.cache" XDG_STATE_HOME="$TMP/home/.local/state" XDG_RUNTIME_DIR="$TMP/runtime" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$TMP/no-session-bus" QT_QPA_PLATFORM=offscreen \
  "${TIED[@]}" "$PREFIX/bin/jukora" --server "$BASE" > "$TMP/app.log" 2>&1 &
PIDS+=($!)
APP=${PIDS[1]}
# The sign-in screen follows the splash; the log names it once it is made.
wait_for_line "$TMP/app.log" '\[ContentView\] page shown: login' "$APP"
kill "$APP"
wait "$APP" 2>/dev/null || true
# QML's errors and warnings (a missing module, type or file, with its place),
# a screen that could not be made, a font, plugin or library not found.
if grep -n -E 'is not installed|plugin .* not found|is not a type|\.qml:[0-9]+|\[App\] cannot (load|create)|Cannot (open|load)|could not be loaded|failed to load|Could not find the Qt platform plugin' "$TMP/app.log"; then
  fail "the installed app reported a missing module or resource (above)"
fi
echo "installed tree ok"
