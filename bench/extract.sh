#!/usr/bin/env bash
# Extraction through the product against the usual extractors.
#   bench/extract.sh [TREE...]   (TREE: mixed, real; default both)
# For each tree: packs it with deflate, serves it with nginx over loopback HTTPS, and times
#   - `vandel-cli install_client` with the archive already complete as the partial file
#     (the server answers 416, so the run goes straight to extraction),
#   - `vandel-cli apply_updates` of the same archive as one patch (download into memory,
#     then extraction),
#   - `bsdtar -xf`, `unzip -q` and `7z x` of the archive (those installed),
# alternating REPEATS runs (default 5), and prints medians, ratios (our time / theirs: below
# 1 means we are faster) and peak RSS.
#   mixed: 3,000 text files and 7 files of 40 MiB, half random bytes (about 340 MiB).
#   real:  copies of /usr/share/locale and of a seeded sample of /usr/lib (REAL_FILES files,
#          default 9600, at most REAL_MIB, default 1536).
# WORK=DIR keeps the trees, archives and build between runs; BUILD=DIR uses a build folder
# that already has vandel-cli and vandel-test-server.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/nginx.sh
trees=("$@")
[ ${#trees[@]} -eq 0 ] && trees=(mixed real)
repeats=${REPEATS:-5}
real_files=${REAL_FILES:-9600}
real_mib=${REAL_MIB:-1536}
mixed_text=3000
mixed_big=7
if [ "${BENCH_SMOKE:-0}" = 1 ]; then  # small trees, one round: checks that the script works
  repeats=1 real_files=300 real_mib=32 mixed_text=300 mixed_big=1
fi

if [ -n "${BUILD:-}" ]; then
  build=$BUILD
else
  # -O2: g++ 12 at -O3 raises a false -Wrestrict in the URL parser.
  build=build-bench-extract
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DVANDEL_BUILD_WINDOW=OFF >/dev/null
  nice -n 5 ninja -C "$build" -j2 vandel-cli vandel-test-server >"$build/ninja.log" 2>&1 ||
    { cat "$build/ninja.log" >&2; exit 1; }
fi
cli="$(cd "$build" && pwd)/tools/cli/vandel-cli"
test_server="$(cd "$build" && pwd)/tests/vandel-test-server"

if [ -n "${WORK:-}" ]; then
  work=$WORK
  mkdir -p "$work"
  keep=1
else
  work=$(mktemp -d /tmp/vandel-extract-bench.XXXXXX)
  keep=0
fi
cleanup() {
  nginx_stop
  rm -rf "$work/out" "$work/client" "$work/nginx"
  [ "$keep" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT

peers=()
command -v bsdtar >/dev/null && peers+=(bsdtar)
command -v unzip >/dev/null && peers+=(unzip)
command -v 7z >/dev/null && peers+=(7z)

# --- trees and archives ---------------------------------------------------------------
make_mixed() {  # make_mixed DIR
  python3 - "$1" "$mixed_text" "$mixed_big" <<'PY'
import os, random, sys
root, text_files, big_files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(1)
words = [bytes(rng.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(3, 9)))
         for _ in range(2000)]
text = b' '.join(rng.choice(words) for _ in range(1 << 21))
for i in range(text_files):
    n = rng.randint(1, 40) << 10
    path = os.path.join(root, 'text', '%02d' % (i % 60), 'f%04d.txt' % i)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    start = rng.randrange(len(text) - n)
    with open(path, 'wb') as f: f.write(text[start:start + n])
for i in range(big_files):
    path = os.path.join(root, 'data', 'big%d.grf' % i)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        for _ in range(10):  # 4 MiB pieces, every other one random
            f.write(os.urandom(2 << 20))
            start = rng.randrange(len(text) - (2 << 20))
            f.write(text[start:start + (2 << 20)])
PY
}

make_real() {  # make_real DIR: library files and message catalogues, as they are
  python3 - "$1" "$real_files" "$real_mib" <<'PY'
import os, random, shutil, sys
root, want_files, want_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) << 20
def regular_files(top):
    for folder, _, names in os.walk(top):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                yield path, os.path.getsize(path)
locale = sorted(regular_files('/usr/share/locale'))
libs = sorted(regular_files('/usr/lib'))
random.Random(1).shuffle(libs)
big = [f for f in libs if 1 << 20 <= f[1] <= 64 << 20]
small = [f for f in libs if f[1] < 1 << 20]
count = size = 0
def take(files, byte_limit):
    global count, size
    for path, n in files:
        if count >= want_files or size >= byte_limit: return
        if size + n > byte_limit: continue
        target = os.path.join(root, path.lstrip('/'))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        try: shutil.copyfile(path, target)
        except OSError: continue
        count += 1; size += n
# Catalogues and a share of large files first, then small files up to the count.
take(locale[:want_files // 2], want_bytes)
take(big, want_bytes * 3 // 4)
take(small, want_bytes)
print('%d files, %d MiB' % (count, size >> 20))
PY
}

prepare_tree() {  # prepare_tree NAME: the archive $work/archives/NAME-SIZES.zip, kept
  local name=$1-$2
  [ -s "$work/archives/$name.zip" ] && return
  rm -rf "$work/tree"
  mkdir -p "$work/tree/top" "$work/archives"
  echo "  making the $name tree" >&2
  "make_$1" "$work/tree/top" >&2
  (cd "$work/tree" && 7z a -bd -tzip -mm=Deflate -mx=5 -mmt=2 "$work/archives/$name.zip.part" \
    top >/dev/null)
  mv "$work/archives/$name.zip.part" "$work/archives/$name.zip"
  rm -rf "$work/tree"
}

# --- server ---------------------------------------------------------------------------
mkdir -p "$work/www/patches"
nginx_start "$work/nginx" "$work/www" "$test_server"
ca=$NGINX_CA
base="https://127.0.0.1:$NGINX_PORT"

# --- measuring ------------------------------------------------------------------------
fresh() {  # an empty output folder, earlier output written back so it does not skew the run
  rm -rf "$work/out" "$work/client"
  mkdir -p "$work/out" "$work/client"
  sync
}

# Runs vandel-cli; prints "whole_s extraction_s peak_kib". The extraction phase runs from
# the event that holds PHASE_TEXT to the exit.
time_cli() {  # time_cli PHASE_TEXT ARGS...
  python3 -c '
import subprocess, sys, time
phase_text, rss_file, args = sys.argv[1].encode(), sys.argv[2], sys.argv[3:]
start = time.monotonic()
child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rss_file] + args,
                         stdout=subprocess.PIPE)
phase, last = None, b""
for line in child.stdout:
    if phase is None and phase_text in line: phase = time.monotonic()
    last = line
status = child.wait()
end = time.monotonic()
if status != 0 or b"\"ok\"" not in last: sys.exit("vandel-cli failed: %r" % last)
print("%.3f %.3f %s" % (end - start, end - (phase or start), open(rss_file).read().strip()))' \
    "$1" "$work/rss" "$cli" --client-dir "$work/client" --ca-file "$ca" "${@:2}"
}

time_install() {  # the archive hard-linked in as a complete partial file: no copy, no delete
  ln "$work/www/Vandel.zip" "$work/client/Vandel.zip.tmp"
  time_cli "Extraindo arquivos..." --client-url "$base/Vandel.zip" install_client
}

time_apply() {
  echo 0 >"$work/client/version.txt"
  time_cli "Aplicando" --patch-url "$base/patches" apply_updates
}

time_peer() {  # time_peer TOOL: prints "seconds peak_kib", timed the same way as vandel-cli
  local archive=$work/www/Vandel.zip command
  case $1 in
    bsdtar) command=(bsdtar -xf "$archive") ;;
    unzip) command=(unzip -q -o "$archive" -d "$work/out") ;;
    7z) command=(7z x -y -bd "-o$work/out" "$archive") ;;
  esac
  (cd "$work/out" && python3 -c '
import subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", sys.argv[1]] + sys.argv[2:],
                         stdout=subprocess.DEVNULL)
status = child.wait()
end = time.monotonic()
if status != 0: sys.exit("%s failed" % sys.argv[2])
print("%.3f %s" % (end - start, open(sys.argv[1]).read().strip()))' "$work/rss" "${command[@]}")
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
# The median of round-by-round ratios (both run in the same round, so a slower spell of
# the machine touches both): robust where medians of each alone drift apart.
paired() {  # paired "OURS_RUNS" "THEIR_RUNS"
  python3 -c '
import statistics, sys
ours, theirs = (list(map(float, a.split())) for a in sys.argv[1:3])
ratios = [a / b for a, b in zip(ours, theirs)]
print("%.2f (rounds: %s)" % (statistics.median(ratios), " ".join("%.2f" % r for r in ratios)))' "$1" "$2"
}
keep_peak() {  # keep_peak KEY KIB
  [ "${rss[$1]:-0}" -ge "$2" ] || rss[$1]=$2
}

for tree in "${trees[@]}"; do
  echo "== $tree tree"
  case $tree in
    mixed) sizes=$mixed_text-$mixed_big ;;
    real) sizes=$real_files-$real_mib ;;
    *) echo "unknown tree $tree" >&2; exit 2 ;;
  esac
  prepare_tree "$tree" "$sizes"
  ln -f "$work/archives/$tree-$sizes.zip" "$work/www/Vandel.zip"
  ln -f "$work/archives/$tree-$sizes.zip" "$work/www/patches/big.zip"
  printf '{"latest":1,"patches":[{"id":1,"file":"big.zip","description":"big"}]}' \
    >"$work/www/patches/version.json"
  python3 - "$work/www/Vandel.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    files = [i for i in infos if not i.is_dir()]
    print('  archive %.0f MiB, %d entries (%d files), %.0f MiB unpacked' % (
        sum(i.compress_size for i in infos) / 1048576, len(infos), len(files),
        sum(i.file_size for i in infos) / 1048576))
PY
  cat "$work/www/Vandel.zip" >/dev/null  # in the page cache for every contender

  declare -A runs=() rss=()
  contenders=(install apply "${peers[@]}")
  for round in $(seq "$repeats"); do
    # Each round starts with a different contender, so none always runs after the same one.
    n=${#contenders[@]}
    for k in $(seq 0 $((n - 1))); do
      who=${contenders[$(((k + round) % n))]}
      fresh
      case $who in
        install) read -r whole phase peak < <(time_install)
          runs[install]+=" $whole" runs[install_phase]+=" $phase" ;;
        apply) read -r whole phase peak < <(time_apply)
          runs[apply]+=" $whole" runs[apply_phase]+=" $phase" ;;
        *) read -r whole peak < <(time_peer "$who")
          runs[$who]+=" $whole" ;;
      esac
      keep_peak "$who" "$peak"
    done
  done
  fresh

  declare -A med=()
  for key in "${!runs[@]}"; do
    # shellcheck disable=SC2086
    med[$key]=$(median ${runs[$key]})
  done
  for key in install install_phase apply apply_phase "${peers[@]}"; do
    printf '  %-14s median %6.2f s  runs:%s\n' "$key" "${med[$key]}" "${runs[$key]}"
  done
  echo "  ratios (ours / theirs; below 1: we are faster): of the medians, and the median of"
  echo "  the rounds' own ratios, for the whole command and for its extraction phase alone"
  for ours in install apply; do
    for peer in "${peers[@]}"; do
      printf '  %s / %-6s %s, paired %s; extraction phase %s, paired %s\n' "$ours" "$peer" \
        "$(ratio "${med[$ours]}" "${med[$peer]}")" "$(paired "${runs[$ours]}" "${runs[$peer]}")" \
        "$(ratio "${med[${ours}_phase]}" "${med[$peer]}")" \
        "$(paired "${runs[${ours}_phase]}" "${runs[$peer]}")"
    done
  done
  archive_kib=$(($(stat -c %s "$work/www/Vandel.zip") / 1024))
  printf '  peak RSS: install_client %d KiB, apply_updates %d KiB (archive + %d KiB)' \
    "${rss[install]}" "${rss[apply]}" $((rss[apply] - archive_kib))
  for peer in "${peers[@]}"; do printf ', %s %d KiB' "$peer" "${rss[$peer]}"; done
  echo
  unset runs rss med
done
