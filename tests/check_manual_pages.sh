#!/usr/bin/env bash
# Lints each manual page with mandoc at warning level, failing on any message, and renders it
# with man. Exits 77 (skipped) where mandoc or man is missing.
set -uo pipefail
command -v mandoc > /dev/null && command -v man > /dev/null || exit 77
failed=0
for page in "$@"; do
  messages=$(mandoc -Tlint -W warning "$page" 2>&1)
  if [[ -n $messages ]]; then
    echo "$messages"
    failed=1
  fi
  if ! rendered=$(MANWIDTH=80 man -l "$page" 2> /dev/null) || [[ $rendered != *NAME* ]]; then
    echo "man -l could not render $page"
    failed=1
  fi
done
exit "$failed"
