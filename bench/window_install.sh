#!/usr/bin/env bash
# A full install in the real patcher window against the same install headless.
#   bench/window_install.sh [SIZE_MB] [RUNS]   (default 700 MiB of content: a 550 MiB archive; 3 runs)
# Content from bench/make_tree.py with small files of at most 32 KiB (thousands of
# entries), packed with deflate and served by nginx over loopback HTTPS. Alternately:
#   - vandel-patcher under Xvfb in a fresh client folder: from the click on
#     "Instalar Cliente" to version.txt appearing (the install's last step);
#   - vandel-cli install_client in a fresh client folder, start to exit.
# Prints each run, the medians and the ratio (window / vandel-cli).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/nginx.sh
size=${1:-700}
runs=${2:-3}

work=$(mktemp -d /tmp/vandel-window-bench.XXXXXX)
trap 'nginx_stop; rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
base=https://127.0.0.1:$port

# The patcher trusts the benchmark's CA (compiled in), so the test server makes it first.
build=build-bench-window
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVANDEL_BUILD_BENCH=ON -DVANDEL_EXTRA_CA_FILE= >/dev/null
ninja -C "$build" -j2 vandel-test-server >"$build/ninja.log" 2>&1 || { cat "$build/ninja.log" >&2; exit 1; }
"$build/tests/vandel-test-server" --make-certificates "$work/nginx/ca" --days 2
cmake -S . -B "$build" -DVANDEL_CLIENT_URL="$base/Vandel.zip" -DVANDEL_PATCH_URL="$base/patches" \
  -DVANDEL_EXTRA_CA_FILE="$work/nginx/ca/ca.pem" >/dev/null
ninja -C "$build" -j2 vandel-patcher vandel-cli >"$build/ninja.log" 2>&1 ||
  { cat "$build/ninja.log" >&2; exit 1; }

mkdir -p "$work/www/patches"
echo '{"latest": 0, "patches": []}' >"$work/www/patches/version.json"
python3 bench/make_tree.py "$work/src/top" "$size" 32
(cd "$work/src" && 7z a -bd -tzip -mm=Deflate -mx=1 -mmt=2 "$work/www/Vandel.zip" top >/dev/null)
entries=$(find "$work/src" | wc -l)
rm -rf "$work/src"
printf 'archive %.0f MiB, %d entries\n' "$(($(stat -c %s "$work/www/Vandel.zip") / 1048576))" "$entries"
nginx_start "$work/nginx" "$work/www" "$build/tests/vandel-test-server" "$port"
cat "$work/www/Vandel.zip" >/dev/null  # the page cache serves both alike

python3 bench/window_install_timing.py --work "$work" --runs "$runs" \
  --patcher "$build/tools/patcher/vandel-patcher" --cli "$build/tools/cli/vandel-cli"
