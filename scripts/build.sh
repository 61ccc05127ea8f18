#!/usr/bin/env bash
# build.sh [--target <target>] <build dir> [cmake options...]: configures and builds the whole
# tree, or only <target> and what it needs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target=()
if [ "${1:-}" = "--target" ]; then
  target=(--target "$2")
  shift 2
fi
dir="$1"; shift
jobs="$(nproc)"
mkdir -p "$dir"
cmake -S "$root" -B "$dir" -G Ninja "$@" > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" -j "$jobs" "${target[@]}"
