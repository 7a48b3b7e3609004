#!/usr/bin/env bash
# Starts, stops or reports the local reference service, in the background on
# 127.0.0.1 (port 8787 unless QUORVEL_DEVSERVER_PORT says otherwise). The
# first start seeds the demo data. Builds nothing: the program is
# build/dev/bin/quorvel-devserver, or the one QUORVEL_DEVSERVER_BIN names.
#
# Where the janus package is installed, the live classes' media server
# starts and stops beside it, with a configuration generated in the data
# folder (janus/): WebSocket API for the clients on QUORVEL_JANUS_WS_IP
# (127.0.0.1) port QUORVEL_JANUS_WS_PORT (8790), HTTP API for the service
# only, on 127.0.0.1 port QUORVEL_JANUS_HTTP_PORT (8791), admin API for the
# service only on 127.0.0.1 port QUORVEL_JANUS_ADMIN_PORT (8792). The server
# admits only holders of an entry the service added (token authentication);
# its keys (rooms' admin key, API secret, admin secret) are made once, kept
# in the data folder (mode 600) and given to nobody else.
# Without janus everything else works; the rooms then have no media.
#
#   scripts/devserver.sh start|stop|status
#   scripts/devserver.sh media-start|media-stop   (the media server alone)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${QUORVEL_DEVSERVER_BIN:-$root/build/dev/bin/quorvel-devserver}
data=${QUORVEL_DEVSERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/quorvel-devserver}
port=${QUORVEL_DEVSERVER_PORT:-8787}
pidfile=$data/devserver.pid
log=$data/devserver.log
janus_bin=${QUORVEL_JANUS_BIN:-$(command -v janus || true)}
janus_dir=$data/janus
janus_pidfile=$data/janus.pid
janus_log=$data/janus.log
janus_ws_ip=${QUORVEL_JANUS_WS_IP:-127.0.0.1}
janus_ws_port=${QUORVEL_JANUS_WS_PORT:-8790}
janus_http_port=${QUORVEL_JANUS_HTTP_PORT:-8791}
janus_admin_port=${QUORVEL_JANUS_ADMIN_PORT:-8792}
media_settings=$data/media-server.json

# The pid in pid file $1, when that process is still program $2 (a pid
# may have been reused by something else since).
pid_of() {
  [ -f "$1" ] || return 1
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/cmdline" ] || return 1
  local exe
  exe=$(tr '\0' '\n' < "/proc/$pid/cmdline" | head -n 1)
  [ "$(basename -- "$exe")" = "$2" ] || return 1
  echo "$pid"
}

server_pid() { pid_of "$pidfile" quorvel-devserver; }

answers() {
  (exec 3<>"/dev/tcp/${2:-127.0.0.1}/${1:-$port}") 2>/dev/null
}

janus_pid() { pid_of "$janus_pidfile" janus; }

# Key $1 ("admin_key", "api_secret", "admin_secret") of an earlier start
# (rooms made with it stay usable), or a new one.
janus_key() {
  local key=""
  if [ -f "$media_settings" ]; then
    key=$(sed -n "s/.*\"$1\": *\"\\([0-9a-f]*\\)\".*/\\1/p" "$media_settings")
  fi
  [ -n "$key" ] || key=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
  echo "$key"
}

# Writes the media server's configuration and the service's settings for it.
janus_configure() {
  local key api_secret admin_secret libdir
  key=$(janus_key admin_key)
  api_secret=$(janus_key api_secret)
  admin_secret=$(janus_key admin_secret)
  libdir=$(dirname "$(dirname "$(readlink -f "$janus_bin")")")/lib/$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)/janus
  [ -d "$libdir" ] || libdir=/usr/lib/x86_64-linux-gnu/janus
  mkdir -p "$janus_dir" "$data/recordings"
  chmod 700 "$janus_dir"
  (
    umask 077
    cat > "$janus_dir/janus.jcfg" <<JCFG
general: {
	configs_folder = "$janus_dir"
	plugins_folder = "$libdir/plugins"
	transports_folder = "$libdir/transports"
	events_folder = "$libdir/events"
	loggers_folder = "$libdir/loggers"
	debug_level = 4
	session_timeout = 60
	server_name = "quorvel-devserver-media"
	token_auth = true
	api_secret = "$api_secret"
	admin_secret = "$admin_secret"
}
media: {
	rtp_port_range = "20000-40000"
}
nat: {
	ice_ignore_list = "vmnet"
	ignore_mdns = true
}
plugins: {
	disable = "libjanus_audiobridge.so,libjanus_duktape.so,libjanus_echotest.so,libjanus_lua.so,libjanus_nosip.so,libjanus_recordplay.so,libjanus_sip.so,libjanus_streaming.so,libjanus_videocall.so,libjanus_voicemail.so"
}
transports: {
	disable = "libjanus_mqtt.so,libjanus_nanomsg.so,libjanus_pfunix.so,libjanus_rabbitmq.so"
}
events: {
	broadcast = false
	disable = "libjanus_gelfevh.so,libjanus_mqttevh.so,libjanus_nanomsgevh.so,libjanus_rabbitmqevh.so,libjanus_sampleevh.so,libjanus_wsevh.so"
}
loggers: {
	disable = "libjanus_jsonlog.so"
}
JCFG
    for plugin in videoroom textroom; do
      cat > "$janus_dir/janus.plugin.$plugin.jcfg" <<JCFG
general: {
	admin_key = "$key"
	string_ids = true
}
JCFG
    done
    cat > "$janus_dir/janus.transport.http.jcfg" <<JCFG
general: {
	json = "compact"
	base_path = "/janus"
	http = true
	port = $janus_http_port
	ip = "127.0.0.1"
	https = false
}
admin: {
	admin_base_path = "/admin"
	admin_http = true
	admin_port = $janus_admin_port
	admin_ip = "127.0.0.1"
	admin_https = false
}
JCFG
    cat > "$janus_dir/janus.transport.websockets.jcfg" <<JCFG
general: {
	json = "compact"
	ws = true
	ws_port = $janus_ws_port
	ws_ip = "$janus_ws_ip"
	wss = false
}
admin: {
	admin_ws = false
}
JCFG
    cat > "$media_settings" <<JSON
{"ws_url": "ws://$janus_ws_ip:$janus_ws_port", "http_url": "http://127.0.0.1:$janus_http_port/janus", "admin_key": "$key", "api_secret": "$api_secret", "admin_url": "http://127.0.0.1:$janus_admin_port/admin", "admin_secret": "$admin_secret", "recordings_dir": "$data/recordings"}
JSON
  )
}

janus_start() {
  local pid
  if [ -z "$janus_bin" ]; then
    echo "devserver: janus is not installed; live classes run without audio and video"
    rm -f "$media_settings"
    return 0
  fi
  if pid=$(janus_pid); then
    echo "devserver: media server already running (pid $pid)"
    return 0
  fi
  janus_configure
  nohup "$janus_bin" --configs-folder="$janus_dir" --config="$janus_dir/janus.jcfg" --disable-colors \
    >>"$janus_log" 2>&1 </dev/null &
  pid=$!
  echo "$pid" > "$janus_pidfile"
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rm -f "$janus_pidfile" "$media_settings"
      echo "devserver: the media server stopped at once; the end of $janus_log:" >&2
      tail -n 5 "$janus_log" >&2
      return 1
    fi
    if answers "$janus_http_port" && answers "$janus_admin_port" && answers "$janus_ws_port" "$janus_ws_ip"; then
      echo "devserver: media server on ws://$janus_ws_ip:$janus_ws_port (pid $pid, log in $janus_log)"
      return 0
    fi
    sleep 0.1
  done
  echo "devserver: media server started (pid $pid) but does not answer yet; see $janus_log" >&2
  return 1
}

# Sends TERM and waits up to 10 s; false when the process is still there.
stop_pid() {
  local pid=$1
  kill -TERM "$pid"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  ! kill -0 "$pid" 2>/dev/null
}

janus_stop() {
  local pid
  if ! pid=$(janus_pid); then
    rm -f "$janus_pidfile"
    return 0
  fi
  if ! stop_pid "$pid"; then
    echo "devserver: media server pid $pid did not stop" >&2
    return 1
  fi
  rm -f "$janus_pidfile"
  echo "devserver: media server stopped"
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
  janus_start || echo "devserver: going on without a media server" >&2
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
  janus_stop || true
  if ! pid=$(server_pid); then
    rm -f "$pidfile"
    echo "devserver: not running"
    return 0
  fi
  # Idle kept-alive connections are let go within a few seconds.
  if ! stop_pid "$pid"; then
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
    if pid=$(janus_pid); then
      echo "devserver: media server running (pid $pid) on ws://$janus_ws_ip:$janus_ws_port"
    fi
    return 0
  fi
  echo "devserver: not running"
  return 3
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  media-start) mkdir -p "$data"; chmod 700 "$data"; janus_start ;;
  media-stop) janus_stop ;;
  *) echo "usage: $0 start|stop|status|media-start|media-stop" >&2; exit 2 ;;
esac
