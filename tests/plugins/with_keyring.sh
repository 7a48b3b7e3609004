#!/bin/sh
# Inside a private D-Bus session: start an unlocked keyring, then run the test.
set -e
export XDG_DATA_HOME=$(mktemp -d)
printf 'test-keyring-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
exec "$@"
