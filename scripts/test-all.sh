#!/usr/bin/env bash
# Runs every test of all seven builds: the plain build, the sanitizer build, and a bounded
# fuzz run. Each suite runs while the next build compiles, and the slow tests' folders are
# built first, so that those tests run beside the rest of their build. The suites' outputs are
# shown in this order once all have ended, and the run fails if any build or suite failed.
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

# suites <name> <build dir> <environment...> -- <cmake options...>: builds the tree and starts
# its tests with that environment, the slow ones as soon as their folders are built.
suites() {
    local name="$1" dir="$2" env=()
    shift 2
    while [ "$1" != "--" ]; do env+=("$1"); shift; done
    shift
    "$root/scripts/build.sh" --target zul_slow_test_folders "$dir" "$@"
    local folder
    while read -r folder; do
        background "$name, slow" "$folder/ctest-slow.log" \
          env "${env[@]}" ctest --test-dir "$folder" -L slow -j "$jobs" --output-on-failure
    done < "$dir/slow-test-folders.txt"
    # Only builds: configuring again would rewrite the test lists that ctest is reading.
    cmake --build "$dir" -j "$jobs"
    background "$name" "$dir/ctest.log" \
      env "${env[@]}" ctest --test-dir "$dir" -LE slow -j "$jobs" --output-on-failure
}

suites "plain tests" "$root/build" --

if [ -x "$root/fuzz/run.sh" ]; then
  "$root/fuzz/run.sh" --build "$root/build-fuzz"
fi
suites "sanitized tests" "$root/build-asan" \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  -- -DZUL_SANITIZE=ON -DZUL_BENCH=OFF

# The fuzz run beside the last suite: beside a build it would get much less processor time.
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
