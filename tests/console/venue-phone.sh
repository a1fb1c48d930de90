#!/usr/bin/env bash
# A guest's phone on the venue network against the console and the service in
# venue mode. Two network namespaces, made in a user namespace (no root
# needed) and joined by a veth pair: the DJ machine's (the service on loopback
# and on the venue address 10.78.0.1, the console test on loopback) and the
# phone's (10.78.0.2, no route anywhere else). The service starts with the
# arguments `scripts/run --venue` gives it. Exit 77 (skip) with the reason
# where the namespaces, the veth pair or the phone's tools are not available.
#
#   venue-phone.sh <jukora-service> <console_venue_phone> <tests/node folder>
set -u
service=$1
consoleTest=$2
nodeDir=$3
source "$nodeDir/../common/waits.sh"
source "$nodeDir/../common/children.sh"
skip() { echo "SKIP: $*"; exit 77; }

venueAddress=10.78.0.1
phoneAddress=10.78.0.2
port=8080
publicUrl="http://$venueAddress:$port"

if [ "${JUKORA_VENUE_PHONE_NAMESPACE:-}" != 1 ]; then
  for tool in unshare nsenter ip node zbarimg; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ -d "$nodeDir/node_modules/socket.io-client" ] || skip "socket.io-client is not installed (npm ci in tests/node)"
  error=$(unshare -rn true 2>&1) || skip "no user and network namespace can be made here: $error"
  JUKORA_VENUE_PHONE_NAMESPACE=1 exec unshare -rn "$0" "$@"
fi

work=$(mktemp -d)
cleanup() {
  [ -n "${servicePid:-}" ] && kill "$servicePid" 2>/dev/null && wait "$servicePid" 2>/dev/null
  [ -n "${phonePid:-}" ] && kill "$phonePid" 2>/dev/null && wait "$phonePid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up
# The phone's namespace: held open by a process in it, which the veth end joins.
"${TIED[@]}" unshare -n sleep infinity &
phonePid=$!
end=$(( SECONDS + GIVE_UP_SECONDS ))
while [ "$SECONDS" -lt "$end" ]; do
  [ "$(readlink "/proc/$phonePid/ns/net" 2>/dev/null)" != "$(readlink /proc/self/ns/net)" ] && break
  kill -0 "$phonePid" 2>/dev/null || skip "no second network namespace can be made here"
  sleep 0.01
done
[ "$(readlink "/proc/$phonePid/ns/net")" != "$(readlink /proc/self/ns/net)" ] || skip "no second network namespace can be made here"
error=$(ip link add jkvenue type veth peer name jkphone 2>&1) || skip "no veth pair can be made here: $error"
error=$(ip link set jkphone netns "$phonePid" 2>&1) || skip "the veth end cannot join the phone's namespace: $error"
ip addr add "$venueAddress/24" dev jkvenue
ip link set jkvenue up
phone=$work/phone
printf '#!/bin/sh\nexec nsenter -t %s -n -- "$@"\n' "$phonePid" >"$phone"
chmod +x "$phone"
"$phone" ip link set lo up
"$phone" ip addr add "$phoneAddress/24" dev jkphone
"$phone" ip link set jkphone up

export HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"${TIED[@]}" "$service" --port "$port" --data-dir :memory: --dev --venue-address "$venueAddress" --public-url "$publicUrl" \
  >"$work/service.log" 2>&1 &
servicePid=$!
end=$(( SECONDS + GIVE_UP_SECONDS ))
while [ "$SECONDS" -lt "$end" ]; do
  grep -q '\[Service\] ready on' "$work/service.log" && break
  kill -0 "$servicePid" 2>/dev/null || break
  sleep 0.01
done
if ! grep -q '\[Service\] ready on' "$work/service.log"; then
  echo "FAIL: the service did not start in venue mode"
  cat "$work/service.log"
  exit 1
fi

status=0
JUKORA_VENUE_SERVER="http://127.0.0.1:$port" JUKORA_PUBLIC_URL="$publicUrl" JUKORA_PHONE="$phone" JUKORA_SERVICE_LOG="$work/service.log" \
  JUKORA_PHONE_SCRIPT="$nodeDir/venue-phone.mjs" QT_QPA_PLATFORM=offscreen "${TIED[@]}" "$consoleTest" || status=1
if [ "$status" != 0 ]; then
  echo "--- service log ---"
  cat "$work/service.log"
fi
exit $status
