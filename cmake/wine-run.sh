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

# Now and then (once in 346 runs here) Wine's own loader fails as the process ends, whatever the
# program did: it ends with status 127, with this on standard error. Only that failure is run
# once more, the first run's output dropped and the retry said on standard error (CTest's log);
# any other status stands. The output is held until the run ends, so that a retried test
# discovery lists each test once. CTest gives the runs no standard input to keep.
loaderFailure='Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion'
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
runOnce() {
  status=0
  wine "$@" >"$output" 2>"$errors" || status=$?
}
runOnce "$@"
if [ "$status" -eq 127 ] && grep -qF "$loaderFailure" "$errors"; then
  echo "wine-run.sh: Wine's loader failed as the process ended (status 127)," \
    "running it once more:" >&2
  cat "$errors" >&2
  runOnce "$@"
fi
cat "$output"
cat "$errors" >&2
exit "$status"
