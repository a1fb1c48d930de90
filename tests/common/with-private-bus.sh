#!/usr/bin/env bash
# Runs a test on a private session bus on which the test starts its own mock
# desktop services (python3-dbusmock): a notification server, a Secret
# Service. Exits 77 (skipped) when the tools are missing, so the check never
# passes without having run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null 2>&1 && "$candidate" -c 'import dbusmock' 2>/dev/null; then
    python=$(command -v "$candidate")
    break
  fi
done
if [ -z "$python" ]; then
  echo "python3-dbusmock is not installed: test skipped"
  exit 77
fi
if ! command -v dbus-run-session >/dev/null 2>&1; then
  echo "dbus-run-session is not installed: test skipped"
  exit 77
fi

export JUKORA_DBUSMOCK_PYTHON="$python"
exec dbus-run-session --config-file="$here/private-bus.conf" -- "$@"
