#!/bin/sh
# Runs one test on an X server of its own. The server picks a free display
# number itself (-displayfd): tests started side by side, and anything else
# on the machine starting X servers, never race for the same number, as
# they do when each looks for a free one first and then starts a server.
set -u
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
# Reading ends when the server names its display, or at end of file when
# it fails to start.
read -r number < "$dir/display" || number=
if [ -z "$number" ]; then
    echo "xvfb-test: the X server did not start" >&2
    cat "$dir/log" >&2
    kill "$server" 2>/dev/null
    exit 1
fi
# On that server, whatever platform the caller's environment names.
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
