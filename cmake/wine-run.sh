#!/bin/sh
# Runs a Windows program under Wine: CTest's emulator for the cross-built programs and tests.
#
# A wineserver, and the services Wine starts with it, inherit the standard streams of the
# program that starts them; under CTest that makes each test wait about 3 s for its pipes to
# close, or forever. So the server is started here first, detached, with its streams on
# /dev/null, and kept for a minute after its last program ends, so that the next test finds it.
set -e
export WINEDEBUG=-all
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$prefix"

# One caller at a time starts the server; the others wait here and then find it running.
exec 9>"${TMPDIR:-/tmp}/blobcount-wine-$(id -u).lock"
flock 9
# wineserver exits with 2 when one is running already. A new one gets its first program here
# too, which makes the prefix if there is none yet (about 7 s) and starts Wine's services.
status=0
wineserver -p60 </dev/null >/dev/null 2>&1 9>&- || status=$?
case $status in
  0) wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- ;;
  2) ;;
  *) echo "wine-run.sh: wineserver failed with status $status" >&2; exit 1 ;;
esac
exec 9>&-

exec wine "$@"
