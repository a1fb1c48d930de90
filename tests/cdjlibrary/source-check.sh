#!/usr/bin/env bash
# The whole CDJ library source against prolink-connect's remote database
# client. Runs in a network namespace of its own, made in a user namespace
# (no root needed): a tap interface is the players' network (the source
# takes only interfaces with a hardware address, never loopback), the player
# announces itself from a second address, and the source's fixed ports
# (UDP 50000-50002, TCP 12523 and 1051, the file service's) collide with
# nothing else on the machine. Exit 77 (skip) with the reason where the
# namespace, the tap interface or the Node packages are not available.
#
#   source-check.sh <jukora-cdj-source-serve> <tests/node folder>
set -u
serve=$1
nodeDir=$2
skip() { echo "SKIP: $*"; exit 77; }

if [ "${JUKORA_SOURCE_CHECK_NAMESPACE:-}" != 1 ]; then
  command -v node >/dev/null || skip "node is not installed"
  command -v unshare >/dev/null || skip "unshare (util-linux) is not installed"
  command -v ip >/dev/null || skip "the ip tool (iproute2) is not installed"
  [ -d "$nodeDir/node_modules/prolink-connect" ] || skip "prolink-connect is not installed (npm ci in tests/node)"
  error=$(unshare -rn true 2>&1) || skip "no user and network namespace can be made here: $error"
  JUKORA_SOURCE_CHECK_NAMESPACE=1 exec unshare -rn "$0" "$@"
fi

sourceAddress=10.77.0.1
playerAddress=10.77.0.2
ip link set lo up
error=$(ip tuntap add jkcdj mode tap 2>&1) || skip "no tap interface in the namespace: $error"
ip addr add "$sourceAddress/24" dev jkcdj
ip link set jkcdj up
ip addr add "$playerAddress/32" dev lo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
cd "$nodeDir" && node cdj-source-check.mjs "$serve" "$work/source" "$sourceAddress" "$playerAddress"
