#!/usr/bin/env bash
# Full-client install benchmark over loopback HTTPS served by nginx.
#   bench/install_client.sh [SIZE_MB...]   (default: 256 1024)
# For each size: builds an archive of mixed content (deflate), serves it with nginx
# (self-signed certificate, config in a temp folder), then times
#   - the download phase of `vandel-cli install_client` (start to the "Extraindo arquivos..."
#     event) against `curl -o` of the same URL, alternating REPEATS times (default 3), medians,
#   - the whole install against curl + unzip run back to back,
# and prints the peak RSS of each, to show memory stays flat as the archive grows.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/nginx.sh
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(256 1024)

# -O2: g++ 12 at -O3 raises a false -Wrestrict in the URL parser.
build=build-bench-install
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVANDEL_BUILD_BENCH=ON -DVANDEL_BUILD_WINDOW=OFF >/dev/null
ninja -C "$build" -j2 vandel-cli vandel-test-server >"$build/ninja.log" 2>&1 || { cat "$build/ninja.log" >&2; exit 1; }
cli="$PWD/$build/tools/cli/vandel-cli"

work=$(mktemp -d /tmp/vandel-install-bench.XXXXXX)
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT

# --- server ---------------------------------------------------------------------------
mkdir -p "$work/www"
nginx_start "$work/nginx" "$work/www" "$PWD/$build/tests/vandel-test-server"
url="https://127.0.0.1:$NGINX_PORT/Vandel.zip"
ca=$NGINX_CA

# --- archive --------------------------------------------------------------------------
make_archive() {  # make_archive SIZE_MB: content under top/, packed with deflate
  rm -rf "$work/src" "$work/www/Vandel.zip"
  python3 bench/make_tree.py "$work/src/top" "$1"
  (cd "$work/src" && 7z a -bd -tzip -mm=Deflate -mx=1 -mmt=2 "$work/www/Vandel.zip" top >/dev/null)
  rm -rf "$work/src"
}

# --- measuring ------------------------------------------------------------------------
fresh() { rm -rf "$work/client" "$work/unzip" "$work/curl.zip" && mkdir -p "$work/client" && sync; }

# Runs install_client; prints "download_s total_s peak_kib".
time_install() {
  /usr/bin/time -f "%M" -o "$work/rss" \
    "$cli" --client-dir "$work/client" --client-url "$url" --ca-file "$ca" install_client |
    python3 -c '
import sys, time
start = time.monotonic(); download = None; last = ""
for line in sys.stdin:
    if download is None and "Extraindo arquivos..." in line:
        download = time.monotonic() - start
    last = line
end = time.monotonic() - start
if "\"ok\"" not in last: sys.exit("install failed: " + last)
print("%.3f %.3f" % (download, end))' >"$work/times"
  echo "$(cat "$work/times") $(cat "$work/rss")"
}

# Prints "seconds peak_kib" for a command.
time_cmd() {
  /usr/bin/time -f "%e %M" -o "$work/t" "$@" >/dev/null
  cat "$work/t"
}
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
repeats=${REPEATS:-3}

for size in "${sizes[@]}"; do
  echo "== ${size} MiB of content"
  make_archive "$size"
  bytes=$(stat -c %s "$work/www/Vandel.zip")
  printf '  archive %.0f MiB\n' "$(python3 -c "print($bytes / 1048576)")"
  cat "$work/www/Vandel.zip" >/dev/null  # warm the page cache for both clients

  # Alternating runs, medians compared: one run each swings by a third on this machine.
  curl_runs=() dl_runs=() install_runs=()
  for _ in $(seq "$repeats"); do
    fresh
    read -r c_s c_rss < <(time_cmd curl -s --cacert "$ca" -o "$work/curl.zip" "$url")
    fresh
    read -r d_s i_s i_rss < <(time_install)
    curl_runs+=("$c_s") dl_runs+=("$d_s") install_runs+=("$i_s")
  done
  c_s=$(median "${curl_runs[@]}") d_s=$(median "${dl_runs[@]}") i_s=$(median "${install_runs[@]}")
  printf '  download runs: vandel-cli %s  curl -o %s\n' "${dl_runs[*]}" "${curl_runs[*]}"
  printf '  download (median of %d): vandel-cli %6.2f s  curl -o %6.2f s  ratio %s  (%.0f MB/s vs %.0f MB/s)\n' \
    "$repeats" "$d_s" "$c_s" "$(ratio "$d_s" "$c_s")" \
    "$(python3 -c "print($bytes / 1e6 / $d_s)")" "$(python3 -c "print($bytes / 1e6 / $c_s)")"

  fresh
  start=$(date +%s.%N)
  read -r _ c_rss < <(time_cmd curl -s --cacert "$ca" -o "$work/curl.zip" "$url")
  read -r _ u_rss < <(time_cmd unzip -o -q "$work/curl.zip" -d "$work/unzip")
  pair_s=$(python3 -c "import time; print('%.2f' % ($(date +%s.%N) - $start))")
  printf '  whole install: vandel-cli %6.2f s  curl + unzip %6.2f s  ratio %s\n' \
    "$i_s" "$pair_s" "$(ratio "$i_s" "$pair_s")"
  printf '  peak RSS: vandel-cli %d KiB  curl %d KiB  unzip %d KiB\n' "$i_rss" "$c_rss" "$u_rss"
done
