#!/usr/bin/env bash
# The namespace harness: inside, the link carries its address and is up, and
# no interface of the host is visible; CMD's status comes back; the namespace
# is gone afterwards, also when CMD fails or is stopped by the time limit.
#
#   netns_selftest.sh HARNESS
set -u
run=$1
fail() { echo "FAIL: $*"; exit 1; }

probe='
  ip -o -4 addr show dev qvA | grep -q " 127.0.0.2/32 " || { echo "qvA lacks 127.0.0.2/32"; exit 10; }
  ip -o link show dev qvA | grep -q "state UP\|LOWERLAYERUP\|,UP" || { echo "qvA is down"; exit 11; }
  ip -o link show dev lo | grep -q ",UP" || { echo "lo is down"; exit 12; }
  others=$(ip -o link show | awk -F": " "{print \$2}" | sed "s/@.*//" | grep -vx -e lo -e qvA -e qvB)
  [ -z "$others" ] || { echo "unexpected interfaces: $others"; exit 13; }
  [ "$QUORVEL_NETNS_ADDR" = 127.0.0.2 ] || exit 14
  ip netns identify $$ | grep -qx "$QUORVEL_NETNS" || { echo "not inside $QUORVEL_NETNS"; exit 15; }
  echo "$QUORVEL_NETNS"
'
out=$("$run" qvselftest bash -c "$probe")
status=$?
[ "$status" = 77 ] && { echo "$out"; exit 77; }
[ "$status" = 0 ] || fail "the probe inside the namespace failed ($status): $out"
ns=$(printf '%s\n' "$out" | tail -n1)
ip netns list | awk '{print $1}' | grep -qx "$ns" && fail "namespace $ns left behind"

"$run" qvselftest bash -c 'exit 3'
[ $? = 3 ] || fail "the command's status did not come back"

# A background process left running and a command past its time limit: both
# stopped, the namespace removed.
out=$(QUORVEL_NETNS_TIMEOUT=2 "$run" qvselftest bash -c 'sleep 300 & echo "$!"; echo "$QUORVEL_NETNS"; sleep 300')
status=$?
[ "$status" = 124 ] || fail "a command past its time limit gave status $status, not 124"
ns=$(printf '%s\n' "$out" | tail -n1)
[ -n "$ns" ] || fail "no namespace name printed"
left=$(printf '%s\n' "$out" | head -n1)
# (it may be a zombie for a moment until its new parent reaps it)
for _ in $(seq 1 20); do kill -0 "$left" 2>/dev/null || break; sleep 0.1; done
kill -0 "$left" 2>/dev/null && fail "the background process $left was left running"
ip netns list | awk '{print $1}' | grep -qx "$ns" && fail "namespace $ns left behind after the time limit"

"$run" 'bad name' true 2>/dev/null
[ $? = 2 ] || fail "a name with a space was accepted"
echo "ok"
