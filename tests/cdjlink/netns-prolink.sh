#!/usr/bin/env bash
# The link source against an independent Pro DJ Link peer on a real (virtual)
# network: two network namespaces joined by a veth pair, the source
# (jukora-cdjlink) in one, prolink-connect in the other. Nothing leaves the
# two namespaces. Exit 77 (skip) when namespaces cannot be made or the Node
# peer is not installed.
#
#   netns-prolink.sh <jukora-cdjlink> <tests/node folder>
set -u
runner=$1
nodeDir=$2
skip() { echo "SKIP: $*"; exit 77; }

command -v ip >/dev/null || skip "the ip tool (iproute2) is not installed"
command -v node >/dev/null || skip "node is not installed"
[ -d "$nodeDir/node_modules/prolink-connect" ] || skip "prolink-connect is not installed (npm ci in tests/node)"

suffix=$$
nsA=jukora-link-a-$suffix
nsB=jukora-link-b-$suffix
work=$(mktemp -d)
cleanup() {
  [ -n "${runnerPid:-}" ] && kill "$runnerPid" 2>/dev/null
  [ -n "${peerPid:-}" ] && kill "$peerPid" 2>/dev/null
  ip netns del "$nsA" 2>/dev/null
  ip netns del "$nsB" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$nsA" 2>"$work/err" || skip "network namespaces cannot be created here: $(cat "$work/err")"
ip netns add "$nsB" || skip "a second network namespace cannot be created"
ip link add jkla netns "$nsA" type veth peer name jklb netns "$nsB" 2>"$work/err" \
  || skip "no veth pair between the namespaces: $(cat "$work/err")"
ip -n "$nsA" addr add 10.77.0.1/24 dev jkla
ip -n "$nsB" addr add 10.77.0.2/24 dev jklb
for ns in "$nsA" "$nsB"; do ip -n "$ns" link set lo up; done
ip -n "$nsA" link set jkla up
ip -n "$nsB" link set jklb up

name="Jukora Netns"
number=19
# The peer waits for the source until the tests' shared deadline; the source
# stays longer than that (it is ended as soon as the peer is done).
source "$nodeDir/../common/waits.sh"
XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=offscreen \
  ip netns exec "$nsA" "$runner" --interface jkla --name "$name" --number "$number" --seconds $(( GIVE_UP_SECONDS + 30 )) \
  >"$work/source.log" 2>&1 &
runnerPid=$!

status=0
listed='Gerät: prolink-typescript (.*) @ 10.77.0.2'
(cd "$nodeDir" && exec ip netns exec "$nsB" node prolink-peer.mjs "$name" "$number") >"$work/peer.log" 2>&1 &
peerPid=$!
# The peer stays connected until the source lists it, or it gives up at the
# shared deadline itself.
while kill -0 "$peerPid" 2>/dev/null; do
  if grep -q 'peer connected' "$work/peer.log" && grep -q "$listed" "$work/source.log"; then
    kill -TERM "$peerPid"
    break
  fi
  sleep 0.2
done
wait "$peerPid" || status=1
peerPid=
echo "--- peer log ---"
cat "$work/peer.log"
kill "$runnerPid" 2>/dev/null
wait "$runnerPid" 2>/dev/null
runnerPid=

echo "--- source log ---"
cat "$work/source.log"
grep -q 'Claim abgeschlossen' "$work/source.log" || { echo "FAIL: the source did not finish its claim"; status=1; }
if grep -q "$listed" "$work/source.log"; then
  echo "OK: the source lists the peer"
else
  echo "FAIL: the source did not list the peer at 10.77.0.2"
  status=1
fi
[ -f "$work/state/Jukora/cdjlink.log" ] || { echo "FAIL: no cdjlink.log under XDG_STATE_HOME"; status=1; }
exit $status
