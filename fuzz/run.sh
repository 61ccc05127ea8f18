#!/usr/bin/env bash
# run.sh [--build] [build dir] [seconds]: builds the fuzz targets with clang and runs each for
# a bounded time (default 60 s, or $FUZZ_SECONDS), with a 2 GB memory limit and the request
# dictionary. Fails on any crash, leak, timeout, out-of-memory or sanitizer report.
# --build: only builds them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_only=false
if [ "${1:-}" = "--build" ]; then
  build_only=true
  shift
fi
dir="${1:-$root/build-fuzz}"
seconds="${2:-${FUZZ_SECONDS:-60}}"
jobs="${FUZZ_JOBS:-$(nproc)}"
# Every sanitizer report stops the run, except those that ubsan.supp names (kept recoverable).
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fsanitize-recover=pointer-overflow -fno-omit-frame-pointer"

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)" # the run itself works in another folder
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUL_FUZZ=ON -DZUL_TESTS=OFF -DZUL_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" > "$dir/configure.log" 2>&1 ||
  { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" -j"$jobs" --target fuzz_automaton
"$build_only" && exit 0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root"/fuzz/corpus/* "$work"/
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/fuzz/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
artifacts="$dir/fuzz-artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"
log="$dir/fuzz.log"
cd "$work"
status=0
"$dir/out/fuzz/fuzz_automaton" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -malloc_limit_mb=2048 -max_len=65536 -dict="$root/fuzz/requests.dict" -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$work" > "$log" 2>&1 || status=$?
tail -n 40 "$log"
# An out-of-memory or timeout report fails the run as a crash does, whatever the exit status.
if [ "$status" -ne 0 ] || grep -qE "ERROR: libFuzzer: (out-of-memory|timeout|deadly signal|fuzz target exited)|ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$log" ||
  [ -n "$(ls -A "$artifacts")" ]; then
  echo "fuzz: failed (status $status); artifacts in $artifacts, log in $log" >&2
  exit 1
fi
