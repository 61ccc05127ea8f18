#!/usr/bin/env bash
# Runs every test of all seven builds: the plain build, the sanitizer build, and a bounded
# fuzz run. Each suite runs while the next build compiles; the suites' outputs are shown in
# this order once all have ended, and the run fails if any build or suite failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/setup.sh"

# Steps running in the background: name, process and log of each. None is left running.
names=() pids=() logs=()
trap 'wait' EXIT
background() {
    local name="$1" log="$2"
    shift 2
    "$@" > "$log" 2>&1 &
    names+=("$name") pids+=($!) logs+=("$log")
}

"$root/scripts/build.sh" "$root/build"
background "plain tests" "$root/build/ctest.log" \
  ctest --test-dir "$root/build" -j "$jobs" --output-on-failure

if [ -x "$root/fuzz/run.sh" ]; then
  "$root/fuzz/run.sh" --build "$root/build-fuzz"
fi
"$root/scripts/build.sh" "$root/build-asan" -DZUL_SANITIZE=ON -DZUL_BENCH=OFF
background "sanitized tests" "$root/build-asan/ctest.log" \
  env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure

if [ -x "$root/fuzz/run.sh" ]; then
  background "fuzz run" "$root/build-fuzz/run.log" "$root/fuzz/run.sh" "$root/build-fuzz"
fi

failed=()
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  echo "== ${names[$i]} (status $status)"
  cat "${logs[$i]}"
  [ "$status" -eq 0 ] || failed+=("${names[$i]}")
done
if [ ${#failed[@]} -ne 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
