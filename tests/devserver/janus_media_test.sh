#!/usr/bin/env bash
# The service's requests to the media server, against a real Janus that
# scripts/devserver.sh starts on free ports with a data folder of its own.
# Skips (exit 77) where janus is not installed.
#
#   janus_media_test.sh DEVSERVER_TESTS_BINARY PROJECT_ROOT
set -euo pipefail
tests=$1
root=$2
if [ -z "${QUORVEL_JANUS_BIN:-}" ] && ! command -v janus >/dev/null; then
  echo "SKIP: janus is not installed (Debian package janus), so there is no media server to test against"
  exit 77
fi
free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((41000 + RANDOM % 9000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return 0; }
  done
  return 1
}
data=$(mktemp -d /tmp/quorvel-janus-test-XXXXXX)
export QUORVEL_DEVSERVER_DATA=$data
QUORVEL_JANUS_WS_PORT=$(free_port)
QUORVEL_JANUS_HTTP_PORT=$(free_port)
QUORVEL_JANUS_ADMIN_PORT=$(free_port)
export QUORVEL_JANUS_WS_PORT QUORVEL_JANUS_HTTP_PORT QUORVEL_JANUS_ADMIN_PORT
trap '"$root/scripts/devserver.sh" media-stop >/dev/null || true; rm -rf "$data"' EXIT
"$root/scripts/devserver.sh" media-start
QUORVEL_MEDIA_SETTINGS=$data/media-server.json "$tests" --gtest_filter='JanusLive.*'
