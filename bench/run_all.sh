#!/usr/bin/env bash
# Runs every benchmark under bench/ one after the other in one go and writes
# bench/RESULTS.md: for each, the command that reproduces it, how long it took, its
# ratio lines (our time / the peer's time: below 1 means we are faster) and its summary.
#
#   bench/run_all.sh [--smoke] [NAME...]
#
# --smoke runs each with a small size, to check that the scripts work (minutes, not the
# figures to quote). NAME picks benchmarks by file name (default: all). The full logs go
# to bench/work/logs/. Benchmarks run one at a time: side by side they would share the
# machine's cores and skew each other.
set -uo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

smoke=0
picked=()
for arg in "$@"; do
  case $arg in
    --smoke) smoke=1 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) picked+=("$arg") ;;
  esac
done

logs=$repo/bench/work/logs
mkdir -p "$logs"
results=$repo/bench/RESULTS.md
[ "$smoke" = 1 ] && results=$repo/bench/work/RESULTS-smoke.md

# The arguments each benchmark takes, full and smoke. A script not listed here runs with
# no arguments, and with BENCH_SMOKE=1 in its environment in a smoke run.
args_for() {  # args_for NAME SMOKE
  case "$1:$2" in
    startup.sh:0) echo "20" ;;
    startup.sh:1) echo "3" ;;
    apply_updates.sh:0) echo "build 256 3" ;;
    apply_updates.sh:1) echo "build 16 1" ;;
    install_client.sh:0) echo "256 1024" ;;
    install_client.sh:1) echo "16" ;;
    *) echo "" ;;
  esac
}

# What a benchmark needs built before it runs.
prepare() {  # prepare NAME
  case $1 in
    # These take a build folder: the tests' build (optimised, with debug info).
    apply_updates.sh)
      cmake -S . -B build -G Ninja >/dev/null &&
        ninja -C build -j2 vandel-cli vandel-test-server >/dev/null ;;
    *) true ;;
  esac
}

# Ratios for benchmarks that print times side by side without one.
derived_ratios() {  # derived_ratios NAME LOG
  case $1 in
    apply_updates.sh)
      # Rows: run, vandel (s), max RSS, RSS-archive, curl (s), unzip (s), curl+unzip (s).
      awk '$1 ~ /^[0-9]+$/ && NF == 7 && $7 > 0 {
             printf "run %s: ratio %.2f (vandel-cli apply_updates / curl + unzip)\n", $1, $2 / $7 }' "$2" ;;
  esac
}

# Every runnable benchmark: scripts and executables directly under bench/, except this one.
benchmarks=()
for path in bench/*; do
  name=$(basename "$path")
  [ -f "$path" ] || continue
  case $name in
    run_all.sh|RESULTS.md|CMakeLists.txt|*.cpp|*.hpp|*.md|*.py|*.txt) continue ;;
  esac
  head -c 2 "$path" | grep -q '#!' || continue
  if ((${#picked[@]})); then
    printf '%s\n' "${picked[@]}" | grep -qx "$name" || continue
  fi
  benchmarks+=("$name")
done

{
  echo "# Benchmark results"
  echo
  [ "$smoke" = 1 ] && echo "**Smoke run** (small sizes): checks that the scripts work; not figures to quote." && echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "- machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
    "$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory"
  echo "- load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "Ratios are our time divided by the peer's time (below 1: we are faster), unless a"
  echo "benchmark says otherwise. Reproduce one with the command under its name; full logs"
  echo "of this run are in bench/work/logs/."
} >"$results"

failures=0
for name in "${benchmarks[@]}"; do
  read -r -a args <<<"$(args_for "$name" "$smoke")"
  command="bench/$name${args[*]:+ ${args[*]}}"
  log=$logs/${name%.*}.log
  echo "== $command" >&2
  start=$(date +%s)
  if prepare "$name" >"$log" 2>&1; then
    BENCH_SMOKE=$smoke bash "bench/$name" "${args[@]}" >>"$log" 2>&1
    status=$?
  else
    status=$?
    echo "(building what it needs failed)" >>"$log"
  fi
  seconds=$(($(date +%s) - start))
  [ "$status" = 0 ] || failures=$((failures + 1))

  # Ratio lines and summaries; the last lines of the log when it has few.
  summary=$(grep -aiE 'ratio|paired|^== |mean|median|speed|MB/s|MiB/s|faster|slower|peak' "$log" | tail -40)
  [ "$(printf '%s' "$summary" | grep -c .)" -ge 2 ] || summary=$(tail -15 "$log")
  derived=$(derived_ratios "$name" "$log")
  [ -z "$derived" ] || summary+=$'\n'"$derived"
  {
    echo
    echo "## $name"
    echo
    echo "    $command"
    echo
    if [ "$status" = 0 ]; then echo "Finished in ${seconds} s."; else echo "**Failed** (exit status $status) after ${seconds} s; see bench/work/logs/$(basename "$log")."; fi
    echo
    echo '```'
    echo "$summary"
    echo '```'
  } >>"$results"
  echo "   exit $status after ${seconds} s" >&2
done

if ((${#benchmarks[@]} == 0)); then
  echo "no benchmark matched" >&2
  exit 2
fi
echo "results: $results" >&2
exit $((failures > 0))
