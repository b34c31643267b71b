#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks in Release and runs every one that exists.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
bash scripts/deps.sh
ninja_build_dir build-bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON >/dev/null
ninja -C build-bench -j2
found=0
for exe in build-bench/bench/*; do
  [[ -f $exe && -x $exe ]] || continue
  found=1
  echo "=== $(basename "$exe")"
  "$exe"
done
[[ $found -eq 1 ]] || echo "bench.sh: no benchmark executables in build-bench/bench/"
