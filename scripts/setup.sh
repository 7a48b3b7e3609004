#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: it only
# installs what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
echo "setup: installing ${missing[*]}"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The janus package starts a system-wide media server that listens on every
# interface with its stock settings; the project runs its own, configured
# and bound by scripts/devserver.sh, so the system one is switched off.
if printf '%s\n' "${missing[@]}" | grep -qx janus && [ -d /run/systemd/system ]; then
  $sudo_cmd systemctl disable --now janus.service >/dev/null 2>&1 || true
fi
