#!/usr/bin/env bash
# Peak memory and time of `vandel-cli apply_updates` for one large patch (mixed content,
# deflate) served over loopback HTTPS by vandel-test-server. The whole archive is held in
# memory while it is extracted, so the peak should be the archive's size plus a small
# constant. The peer is `curl -o` of the same file followed by `unzip -o -q`.
#   bench/apply_updates.sh BUILD_DIR [ARCHIVE_MIB] [RUNS]
set -euo pipefail
build=${1:?usage: apply_updates.sh BUILD_DIR [ARCHIVE_MIB] [RUNS]}
mib=${2:-256}
runs=${3:-3}
cli="$build/tools/cli/vandel-cli"
server_bin="$build/tests/vandel-test-server"
for tool in "$cli" "$server_bin"; do
  [ -x "$tool" ] || { echo "build $(basename "$tool") first" >&2; exit 2; }
done

work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

# Mixed content: random bytes (stored nearly as they are), text and zero runs (deflate
# shrinks them), so the archive is about ARCHIVE_MIB.
src="$work/src"
mkdir -p "$src/data/maps" "$src/data/text" "$src/data/sprites"
random_mib=$((mib > 96 ? mib - 80 : 16))
head -c $((random_mib * 1048576)) /dev/urandom >"$src/data/sprites/random.bin"
for i in $(seq 16); do head -c 4194304 /dev/urandom >"$src/data/maps/map$i.gat"; done
seq 1 6000000 >"$src/data/text/numbers.txt"
head -c $((96 * 1048576)) /dev/zero >"$src/data/maps/zeros.bin"
# Trim the big random file so the archive lands near the target.
(cd "$src" && zip -q -r -6 "$work/probe.zip" data)
over=$(($(stat -c %s "$work/probe.zip") - mib * 1048576))
if [ "$over" -gt 0 ]; then
  truncate -s $(($(stat -c %s "$src/data/sprites/random.bin") - over)) "$src/data/sprites/random.bin"
fi
rm -f "$work/probe.zip"
mkdir -p "$work/root/patches"
(cd "$src" && zip -q -r -6 "$work/root/patches/big.zip" data)
archive_bytes=$(stat -c %s "$work/root/patches/big.zip")
unpacked_bytes=$(du -sb "$src" | cut -f1)
rm -rf "$src"
printf '{"latest":1,"patches":[{"id":1,"file":"big.zip","description":"big"}]}' \
  >"$work/root/patches/version.json"

"$server_bin" --root "$work/root" --ca-out "$work/ca.pem" >"$work/port" &
server=$!
until [ -s "$work/port" ]; do sleep 0.05; done
base="https://127.0.0.1:$(cat "$work/port")/patches"

mib_of() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
echo "archive: $(mib_of "$archive_bytes") MiB ($archive_bytes bytes), unpacked $(mib_of "$unpacked_bytes") MiB"

# The baseline: the same command with nothing to download.
mkdir -p "$work/idle"
echo 1 >"$work/idle/version.txt"
/usr/bin/time -v "$cli" --client-dir "$work/idle" --patch-url "$base" --ca-file "$work/ca.pem" \
  apply_updates >/dev/null 2>"$work/idle.time"
idle_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/idle.time")
echo "apply_updates with nothing pending: max RSS $(mib_of $((idle_kib * 1024))) MiB"

printf '%-4s %14s %14s %16s %12s %12s %12s\n' run "vandel (s)" "max RSS MiB" "RSS-archive MiB" \
  "curl (s)" "unzip (s)" "curl+unzip"
for i in $(seq "$runs"); do
  rm -rf "$work/ours" "$work/peer"
  mkdir -p "$work/ours" "$work/peer"
  /usr/bin/time -v "$cli" --client-dir "$work/ours" --patch-url "$base" --ca-file "$work/ca.pem" \
    apply_updates >"$work/out" 2>"$work/ours.time"
  tail -n 1 "$work/out" | grep -q '"ok"' || { cat "$work/out" >&2; exit 1; }
  rss_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/ours.time")
  ours_s=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/ours.time" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')

  start=$(date +%s%N)
  curl -s --cacert "$work/ca.pem" -o "$work/peer/big.zip" "$base/big.zip"
  mid=$(date +%s%N)
  unzip -o -q "$work/peer/big.zip" -d "$work/peer"
  end=$(date +%s%N)
  secs() { awk -v n="$1" 'BEGIN { printf "%.2f", n / 1e9 }'; }
  printf '%-4s %14s %14s %16s %12s %12s %12s\n' "$i" "$ours_s" "$(mib_of $((rss_kib * 1024)))" \
    "$(mib_of $((rss_kib * 1024 - archive_bytes)))" "$(secs $((mid - start)))" \
    "$(secs $((end - mid)))" "$(secs $((end - start)))"
done
diff -r -q "$work/ours/data" "$work/peer/data" && echo "extracted trees match"
