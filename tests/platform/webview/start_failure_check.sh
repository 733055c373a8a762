#!/usr/bin/env bash
# start_failure_check.sh WINE_RUN PREFIX EXE: without a WebView2 runtime the program ends
# with status 101 after exactly one line on the standard error stream, and opens nothing.
set -uo pipefail
wine_run=$1 prefix=$2 exe=$3
err=$(mktemp)
trap 'rm -f "$err"' EXIT
"$wine_run" "$prefix" "$exe" >/dev/null 2>"$err"
code=$?
if [ "$code" != 101 ]; then
  echo "exit status $code, wanted 101; stderr:" >&2
  cat "$err" >&2
  exit 1
fi
lines=$(wc -l <"$err")
if [ "$lines" != 1 ] || ! grep -q 'WebView2 runtime is not installed' "$err"; then
  echo "wanted one line naming the missing runtime, got $lines:" >&2
  cat "$err" >&2
  exit 1
fi
