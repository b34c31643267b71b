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
# Privilege changes the timer's result (real-time scheduling is for root
# only): as root, the lateness benchmark runs again as an ordinary user.
lateness=$PWD/build-bench/bench/timer_lateness_bench
if [[ $(id -u) -eq 0 && -x $lateness ]] && command -v setpriv >/dev/null; then
  echo "=== timer_lateness_bench as an ordinary user (nobody)"
  (cd /tmp && setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
     "$lateness" --png /tmp/bench-lateness-nobody.png) ||
    echo "bench.sh: could not run the lateness benchmark as nobody"
fi
[[ $found -eq 1 ]] || echo "bench.sh: no benchmark executables in build-bench/bench/"
