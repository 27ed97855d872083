#!/usr/bin/env bash
# The UDP path (socket type 1) between two RuvoProxy participants and the
# relay server. A proxy of socket type 1 binds the relay port on every local
# address and sends to the server on that same port, so the server and each
# participant need a network stack of their own: three Linux network
# namespaces joined by a bridge in the server's. Wine creates sockets in the
# wineserver, so each namespace also gets its own Wine prefix and wineserver.
#
#   RelayUdpPath_test.sh <folder of RelayServer.exe and RelayUdpPeer.exe>
#
# Checks: the NAT answer, the connect handshake between the two proxies,
# direct media, fan-out through the server, that a datagram over 38,400
# bytes does not end reception, and the keep-alive (first one 25 s after
# login). Exits 77 (skipped) when network namespaces cannot be made, and 1
# in CI.
set -uo pipefail

bin=${1:?folder of the test programs}
wine=${VISTELLE_WINE:?run under test.sh}
skip=77
port=7200
control=7300
net=10.231.0

if ! command -v ip >/dev/null || ! ip netns add "vst$$probe" 2>/dev/null; then
  echo "SKIPPED: network namespaces are not permitted here (needs root and 'ip netns'); the UDP path is not tested"
  # Skipped on a developer's machine; CI must run every test.
  case ${CI:-} in '' | 0 | false) exit $skip ;; esac
  echo "missing in CI, where every test must run: network namespaces"
  exit 1
fi
ip netns del "vst$$probe"

work=$(mktemp -d /tmp/relayudp.XXXXXX)
names=(s a b)
failed=0

cleanup() {
  for n in "${names[@]}"; do
    WINEPREFIX="$work/prefix-$n" /usr/lib/wine/wineserver -k >/dev/null 2>&1
    ip netns del "vst$$$n" >/dev/null 2>&1
  done
  # A wineserver that is being ended still saves its registry into the prefix.
  for n in "${names[@]}"; do
    WINEPREFIX="$work/prefix-$n" timeout 10 /usr/lib/wine/wineserver -w >/dev/null 2>&1
  done
  if [ "$failed" = 0 ]; then rm -rf "$work"; else echo "left for inspection: $work"; fi
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  failed=1
}

# The server's namespace holds a bridge; each participant's joins it by a veth pair.
for n in "${names[@]}"; do
  ip netns add "vst$$$n" || { echo "SKIPPED: cannot add a network namespace"; exit $skip; }
  ip -n "vst$$$n" link set lo up
done
ip -n "vst$$s" link add br0 type bridge
ip -n "vst$$s" addr add "$net.1/24" dev br0
ip -n "vst$$s" link set br0 up
host=2
for n in a b; do
  ip -n "vst$$$n" link add eth0 type veth peer name "port$n" netns "vst$$s" || { fail "veth"; exit 1; }
  ip -n "vst$$s" link set "port$n" master br0 up
  ip -n "vst$$$n" addr add "$net.$host/24" dev eth0
  ip -n "vst$$$n" link set eth0 up
  host=$((host + 1))
done

# A prefix and a wineserver per namespace; the prefix template is the one
# test.sh copied for this run.
template=${WINEPREFIX:?run under test.sh}
for n in "${names[@]}"; do
  cp -a "$template" "$work/prefix-$n"
  ip netns exec "vst$$$n" env WINEPREFIX="$work/prefix-$n" /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 &
done
sleep 1

winpath() { echo "Z:${1//\//\\}"; }
run_in() {
  local n=$1
  shift
  ip netns exec "vst$$$n" env WINEPREFIX="$work/prefix-$n" "$@"
}

OUTSIDE_RELAYSERVER_LOG=$(winpath "$work/server.log") \
  run_in s "$wine" "$bin/RelayServer.exe" "$net.1" $port --relay-port none --control-port $control \
  </dev/null >"$work/server.stdout" 2>&1 &
for _ in $(seq 1 300); do grep -q listening "$work/server.stdout" 2>/dev/null && break; sleep 0.1; done
grep -q listening "$work/server.stdout" || { fail "relay server did not start: $(cat "$work/server.stdout")"; exit 1; }

folder=$(winpath "$work")
OUTSIDE_LOGGER_FILE=$(winpath "$work/alice.log") \
  run_in a "$wine" "$bin/RelayUdpPeer.exe" "$net.1" $port alice 5 "$folder" bob "$net.3" </dev/null >/dev/null 2>&1 &
OUTSIDE_LOGGER_FILE=$(winpath "$work/bob.log") \
  run_in b "$wine" "$bin/RelayUdpPeer.exe" "$net.1" $port bob 5 "$folder" alice "$net.2" </dev/null >/dev/null 2>&1 &

# wait_for <file> <fixed text> [seconds]
wait_for() {
  local file=$1 text=$2 seconds=${3:-30}
  for _ in $(seq 1 $((seconds * 10))); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
expect() {
  wait_for "$@" || fail "$1 lacks '$2'"
}

for id in alice bob; do
  wait_for "$work/$id.out" ready 60 || { fail "$id did not get ready: $(cat "$work/$id.out" 2>/dev/null)"; exit 1; }
done

# The NAT answer tells each participant its own address as the server sees it.
expect "$work/alice.out" "nat $net.2 $port"
expect "$work/bob.out" "nat $net.3 $port"
for id in alice bob; do
  for line in "login 1" "join 1" "add 1"; do expect "$work/$id.out" "$line"; done
done

# Python talks to the server's control port and sends raw datagrams from the server's namespace.
in_server() { ip netns exec "vst$$s" python3 -c "$1"; }
command_server() {
  in_server "
import socket
s = socket.create_connection(('$net.1', $control), 5)
s.sendall(b'$1\n')
print(s.recv(200).decode().strip())"
}

# Handshake: the server asks alice to connect bob (type 2 in bob's name); alice
# answers bob at his address (type 3), and bob notes the acknowledgement.
# Header: type 2, direction 1, reserved, conference 0, sender "bob" (626f62) zero-filled to 24 bytes, no payload.
request=$(printf '0201000000000000626f62%s0000' "$(printf '%042d' 0)")
answer=$(command_server "inject alice $request")
[[ "$answer" == ok* ]] || fail "inject answered '$answer'"
expect "$work/bob.log" "dfUPROXY_CMD_MPKT_RQST_CONNECT_ACK" 10
grep -F "dfUPROXY_CMD_MPKT_RQST_CONNECT_ACK" "$work/bob.log" | grep -qF "$net.2" ||
  fail "bob's acknowledgement did not come from alice's address"

# A datagram the receive buffer cannot hold must not end reception. The
# kernel's counters show that it did reach alice's socket.
udp_counter() {
  ip netns exec "vst$$$1" awk -v field="$2" '/^Udp:/ {
      if (!names) { for (i = 2; i <= NF; i++) column[$i] = i; names = 1 } else print $column[field] }' /proc/net/snmp
}
delivered=$(udp_counter a InDatagrams)
in_server "
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for host in ('$net.2', '$net.3'):
    s.sendto(b'x' * 40000, (host, $port))"
reached=
for _ in $(seq 1 100); do
  [ "$(udp_counter a InDatagrams)" -gt "$delivered" ] && { reached=1; break; }
  sleep 0.1
done
[ -n "$reached" ] || fail "the oversized datagram did not reach alice's socket"

# Direct media: bob to alice, peer to peer.
give() {
  local id=$1 word=$2 n=$3
  printf '%s\n' "$word" >"$work/$id.cmd$n.tmp" && mv "$work/$id.cmd$n.tmp" "$work/$id.cmd$n"
}
command_peer() {
  give "$@"
  expect "$work/$1.out" "ok $3"
}
command_peer bob send 1
for ch in 1 2 3 4; do expect "$work/alice.out" "recv $ch bob bob $ch 1" 10; done

# Fan-out: alice reaches bob through the server.
command_peer alice relay 1
command_peer alice send 2
for ch in 1 2 3 4; do expect "$work/bob.out" "recv $ch alice alice $ch 2" 10; done
for ch in 41 42 43 44; do
  grep -qE "type $ch .*sender alice" "$work/server.log" || fail "the server saw no fan-out of type $ch from alice"
done

# Keep-alive: the first leaves 25 s after the login.
for id in alice bob; do
  wait_for "$work/server.log" "type 30 dir 1 conf 5 sender $id" 45 || fail "no keep-alive from $id"
done

for id in alice bob; do
  n=$(grep -c '^ok ' "$work/$id.out")
  give "$id" stop $((n + 1))
done
for id in alice bob; do
  expect "$work/$id.out" "exit 1"
  expect "$work/$id.out" done
done
# Each delivered once, nothing else delivered.
[ "$(grep -c '^recv ' "$work/alice.out")" = 4 ] || fail "alice received: $(grep '^recv ' "$work/alice.out")"
[ "$(grep -c '^recv ' "$work/bob.out")" = 4 ] || fail "bob received: $(grep '^recv ' "$work/bob.out")"

if [ "$failed" != 0 ]; then
  echo "--- server transcript"; tail -40 "$work/server.log"
  for id in alice bob; do echo "--- $id"; cat "$work/$id.out"; done
  exit 1
fi
echo "UDP path passed"
