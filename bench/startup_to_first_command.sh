#!/usr/bin/env bash
# Start-up time of the window shell under Xvfb: from exec to the page's first
# command reaching the command handler, and that command's round trip as the page
# measures it. Uses the bridge test app (same shell and start-up as the patcher).
#   bench/startup_to_first_command.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?usage: startup_to_first_command.sh BUILD_DIR [RUNS]}
runs=${2:-10}
app="$build/tests/e2e/vandel-window-test-app"
[ -x "$app" ] || { echo "build vandel-window-test-app first" >&2; exit 2; }

# Xvfb picks a free display and writes its number once it accepts clients.
coproc XVFB { exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x800x24 2>/dev/null; }
xvfb=$XVFB_PID
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
read -r number <&"${XVFB[0]}"
display=:$number

total=0
for i in $(seq "$runs"); do
  rm -f "$work/release" "$work/out" "$work/err"
  start=$(date +%s%N)
  DISPLAY=$display "$app" "$work/client" "$work/release" >"$work/out" 2>"$work/err" &
  pid=$!
  until [ -s "$work/out" ]; do sleep 0.01; done
  touch "$work/release"
  wait "$pid" || true
  first=$(sed -n 's/^first_command_ns=//p' "$work/err")
  ms=$(( (first - start) / 1000000 ))
  total=$((total + ms))
  trip=$(python3 -c 'import json,sys; print(round(json.load(open(sys.argv[1]))["first_call_ms"],1))' "$work/out")
  echo "run $i: exec to first command ${ms} ms; its round trip ${trip} ms"
done
echo "mean exec to first command: $((total / runs)) ms over $runs runs"
