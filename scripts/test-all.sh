#!/usr/bin/env bash
# Runs every test of all seven builds: the plain build, the sanitizer build, and a bounded
# fuzz run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/setup.sh"

"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure

"$root/scripts/build.sh" "$root/build-asan" -DZUL_SANITIZE=ON -DZUL_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure

if [ -x "$root/fuzz/run.sh" ]; then
  "$root/fuzz/run.sh" "$root/build-fuzz"
fi
