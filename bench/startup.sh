#!/usr/bin/env bash
# Start-up of the real patcher window against the least a WebKitGTK window can do.
#   bench/startup.sh [RUNS]   (default 10, after one warm-up of each)
# Under one Xvfb, alternately:
#   - vandel-patcher in an installed client folder, from exec to its first command's
#     first network act: the page's check_updates connecting to the patch server (a
#     plain socket here, which records the moment of the connection);
#   - bench/bare_webkit_window.c (built from the same Debian packages), from exec to its
#     page's one message reaching the program.
# Prints each run, the medians and the ratio (patcher / bare window).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
build=build-bench-startup
# -O2: g++ 12 at -O3 raises a false -Wrestrict in std::string code, and -Werror is on.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVANDEL_BUILD_BENCH=ON -DVANDEL_BUILD_TESTS=OFF -DVANDEL_PATCH_URL="http://127.0.0.1:$port/patches" \
  >/dev/null
ninja -C "$build" -j2 vandel-patcher bare_webkit_window >"$build/ninja.log" 2>&1 ||
  { cat "$build/ninja.log" >&2; exit 1; }
exec python3 bench/startup_timing.py --port "$port" --runs "$runs" \
  --patcher "$build/tools/patcher/vandel-patcher" --bare "$build/bench/bare_webkit_window"
