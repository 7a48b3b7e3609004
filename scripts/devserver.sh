#!/usr/bin/env bash
# Starts, stops or reports the local reference service, in the background on
# 127.0.0.1 (port 8787 unless QUORVEL_DEVSERVER_PORT says otherwise). The
# first start seeds the demo data. Builds nothing: the program is
# build/dev/bin/quorvel-devserver, or the one QUORVEL_DEVSERVER_BIN names.
#
#   scripts/devserver.sh start|stop|status
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${QUORVEL_DEVSERVER_BIN:-$root/build/dev/bin/quorvel-devserver}
data=${QUORVEL_DEVSERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/quorvel-devserver}
port=${QUORVEL_DEVSERVER_PORT:-8787}
pidfile=$data/devserver.pid
log=$data/devserver.log

# The pid in the pid file, when that process is still our server (a pid
# may have been reused by something else since).
server_pid() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid=$(cat "$pidfile" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/cmdline" ] || return 1
  local exe
  exe=$(tr '\0' '\n' < "/proc/$pid/cmdline" | head -n 1)
  [ "$(basename -- "$exe")" = quorvel-devserver ] || return 1
  echo "$pid"
}

answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

start() {
  local pid
  if pid=$(server_pid); then
    echo "devserver: already running (pid $pid) on http://127.0.0.1:$port"
    return 0
  fi
  if [ ! -x "$bin" ]; then
    echo "devserver: $bin not found; build it with: cmake --build --preset dev --target quorvel-devserver" >&2
    return 1
  fi
  mkdir -p "$data"
  chmod 700 "$data"
  local seed=()
  [ -f "$data/devserver.sqlite3" ] || seed=(--seed-demo)
  nohup "$bin" --data "$data" --bind 127.0.0.1 --port "$port" "${seed[@]}" >>"$log" 2>&1 </dev/null &
  pid=$!
  echo "$pid" > "$pidfile"
  # Seeding speaks a few recordings first: allow it some seconds.
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rm -f "$pidfile"
      echo "devserver: the server stopped at once; the end of $log:" >&2
      tail -n 5 "$log" >&2
      return 1
    fi
    if answers; then
      echo "devserver: serving http://127.0.0.1:$port (pid $pid, data in $data, log in $log)"
      return 0
    fi
    sleep 0.1
  done
  echo "devserver: started (pid $pid) but port $port does not answer yet; see $log" >&2
  return 1
}

stop() {
  local pid
  if ! pid=$(server_pid); then
    rm -f "$pidfile"
    echo "devserver: not running"
    return 0
  fi
  kill -TERM "$pid"
  # Idle kept-alive connections are let go within a few seconds.
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "devserver: pid $pid did not stop" >&2
    return 1
  fi
  rm -f "$pidfile"
  echo "devserver: stopped"
}

status() {
  local pid
  if pid=$(server_pid); then
    echo "devserver: running (pid $pid) on http://127.0.0.1:$port, data in $data"
    return 0
  fi
  echo "devserver: not running"
  return 3
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
