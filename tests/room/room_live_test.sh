#!/usr/bin/env bash
# Runs the live room tests inside the network namespace netns_run.sh made:
# the media server bound to the namespace's address, on fixed ports (nothing
# else lives in there), with a data folder of its own.
#
#   room_live_test.sh TEST_BINARY PROJECT_ROOT [gtest arguments...]
set -euo pipefail
bin=$1
root=$2
shift 2
data=$(mktemp -d /tmp/quorvel-room-live-XXXXXX)
export QUORVEL_DEVSERVER_DATA=$data
export QUORVEL_JANUS_WS_IP=${QUORVEL_NETNS_ADDR:-127.0.0.2} QUORVEL_JANUS_WS_PORT=8790 QUORVEL_JANUS_HTTP_PORT=8791 QUORVEL_JANUS_ADMIN_PORT=8792
# QUORVEL_ROOM_LOGS=DIR keeps the media server's log there.
trap '"$root/scripts/devserver.sh" media-stop >/dev/null 2>&1 || true; [ -n "${QUORVEL_ROOM_LOGS:-}" ] && cp "$data/janus.log" "$QUORVEL_ROOM_LOGS/" 2>/dev/null; rm -rf "$data"' EXIT
"$root/scripts/devserver.sh" media-start >/dev/null
QUORVEL_MEDIA_SETTINGS=$data/media-server.json XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$data} "$bin" "$@"
