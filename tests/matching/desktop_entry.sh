#!/usr/bin/env bash
# The desktop entry is valid as shipped and as installed by scripts/desktop-entry,
# and the installed one becomes the handler of jukora: addresses.
#   desktop_entry.sh <source dir>
set -euo pipefail
SRC=${1:?source dir}
if ! command -v desktop-file-validate >/dev/null 2>&1; then
  echo "desktop-file-validate is not installed (desktop-file-utils)"; exit 77
fi
desktop-file-validate "$SRC/resources/desktop/jukora.desktop"
grep -qx 'MimeType=x-scheme-handler/jukora;' "$SRC/resources/desktop/jukora.desktop"

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" XDG_CONFIG_HOME="$TMP/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
BIN="$TMP/build dir/jukora"
# An entry under the earlier name gives way to the one of the package's id.
mkdir -p "$XDG_DATA_HOME/applications"
cp "$SRC/resources/desktop/jukora.desktop" "$XDG_DATA_HOME/applications/jukora.desktop"
"$SRC/scripts/desktop-entry" "$BIN"
INSTALLED="$XDG_DATA_HOME/applications/app.jukora.Jukora.desktop"
test ! -e "$XDG_DATA_HOME/applications/jukora.desktop"
desktop-file-validate "$INSTALLED"
grep -qx "Exec=\"$BIN\" %u" "$INSTALLED"
if command -v xdg-mime >/dev/null 2>&1; then
  test "$(xdg-mime query default x-scheme-handler/jukora)" = "app.jukora.Jukora.desktop"
fi
echo "desktop entry ok"
