#!/usr/bin/env bash
# Runs a command inside a network namespace of its own, for the live-room tests.
#
#   netns_run.sh [--needs-janus] NAME CMD...
#
# The media server ignores loopback interfaces when it gathers ICE candidates,
# and the ICE library skips veth*/docker*/virbr*/vnet* interfaces, so the
# namespace gets a veth pair named qvA/qvB with 127.0.0.2/32 on qvA, and lo up.
# Everything (server, reference service, clients) runs inside; nothing leaves
# the machine. The namespace is called NAME-<pid> so parallel runs do not
# collide; CMD sees it as $QUORVEL_NETNS and the address as $QUORVEL_NETNS_ADDR.
#
# Exits with CMD's status, or 77 with one "SKIP: ..." line where the namespace
# cannot be made (no root, no iproute2, no kernel support) or --needs-janus is
# given and janus is not installed. CMD is stopped after QUORVEL_NETNS_TIMEOUT
# seconds (default 100), so the namespace is removed before a test runner's
# own timeout could kill this script without cleaning up.
set -u

needs_janus=0
if [ "${1:-}" = "--needs-janus" ]; then
  needs_janus=1
  shift
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 [--needs-janus] NAME CMD..." >&2
  exit 2
fi
base=$1
shift
case $base in
  *[!A-Za-z0-9_-]* | "") echo "netns_run.sh: NAME may hold only letters, digits, _ and -" >&2; exit 2 ;;
esac

skip() {
  echo "SKIP: $*"
  exit 77
}

if [ "$needs_janus" = 1 ] && [ -z "${QUORVEL_JANUS_BIN:-}" ] && ! command -v janus >/dev/null 2>&1; then
  skip "janus is not installed (Debian package janus), so there is no media server to test against"
fi
command -v ip >/dev/null 2>&1 || skip "cannot create a network namespace: ip (iproute2) is not installed"
[ "$(id -u)" = 0 ] || skip "cannot create a network namespace: it needs root (running as uid $(id -u))"

# Namespaces of earlier runs whose script was killed outright (SIGKILL leaves
# no chance to clean up): remove those whose creator is gone.
for stale in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^${base}-[0-9]+$" || true); do
  pid=${stale##*-}
  if ! kill -0 "$pid" 2>/dev/null; then
    for p in $(ip netns pids "$stale" 2>/dev/null); do kill -9 "$p" 2>/dev/null || true; done
    ip netns delete "$stale" 2>/dev/null || true
  fi
done

ns="$base-$$"
created=0
cleanup() {
  if [ "$created" = 1 ]; then
    # Whatever CMD left running in there (a server started in the
    # background) was started through this script: stop it by its id.
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$p" 2>/dev/null || true; done
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break
      sleep 0.2
    done
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
    ip netns delete "$ns" 2>/dev/null || true
    created=0
  fi
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap 'cleanup; exit 129' HUP

if ! err=$(ip netns add "$ns" 2>&1); then
  skip "cannot create a network namespace: ${err:-ip netns add failed}"
fi
created=1
in_ns() { ip netns exec "$ns" "$@"; }
if ! err=$( { in_ns ip link set lo up &&
              in_ns ip link add qvA type veth peer name qvB &&
              in_ns ip addr add 127.0.0.2/32 dev qvA &&
              in_ns ip link set qvA up &&
              in_ns ip link set qvB up; } 2>&1); then
  skip "cannot create a network namespace: setting up its link failed: $err"
fi

export QUORVEL_NETNS=$ns QUORVEL_NETNS_ADDR=127.0.0.2
status=0
timeout --kill-after=5 "${QUORVEL_NETNS_TIMEOUT:-100}" ip netns exec "$ns" "$@" || status=$?
if [ "$status" = 124 ]; then
  echo "netns_run.sh: '$*' did not finish within ${QUORVEL_NETNS_TIMEOUT:-100} s; stopped" >&2
fi
cleanup
exit "$status"
