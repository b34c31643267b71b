#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks in Release, runs every one that exists, then prints
# one summary table of the headline figures with their references, ratios and
# goals (bench/summary.py). Each bench's own "name value" lines stay in its
# output above the table. The peers peer_bench measures the timer against
# are installed here (deps.sh --bench); without them it is not built.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
bash scripts/deps.sh --bench
ninja_build_dir build-bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON >/dev/null
ninja -C build-bench -j2
export PYTHONDONTWRITEBYTECODE=1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=()
# run_bench TITLE COMMAND...: its output on the screen and in the log, after "=== TITLE".
run_bench() {
  local title=$1
  shift
  echo "=== $title" | tee -a "$log"
  "$@" | tee -a "$log" || failed+=("$title")
}

found=0
for exe in build-bench/bench/*; do
  [[ -f $exe && -x $exe ]] || continue
  found=1
  run_bench "$(basename "$exe")" "$exe"
done
[[ $found -eq 1 ]] || echo "bench.sh: no benchmark executables in build-bench/bench/"
# The program and a bare Qt window on a private X server.
if [[ -x build-bench/app/scrollview && -x build-bench/bench/helpers/bare_window ]]; then
  run_bench x_bench python3 bench/x_bench.py --program build-bench/app/scrollview \
    --bare build-bench/bench/helpers/bare_window --bg build-bench/app/BG.bmp
fi
# Privilege changes the timer's result (real-time scheduling is for root
# only): as root, the lateness benchmark runs again as an ordinary user.
lateness=$PWD/build-bench/bench/timer_lateness_bench
if [[ $(id -u) -eq 0 && -x $lateness ]] && command -v setpriv >/dev/null; then
  run_bench "timer_lateness_bench as an ordinary user (nobody)" \
    bash -c "cd /tmp && exec setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
      '$lateness' --png /tmp/bench-lateness-nobody.png"
fi
# The same for the timer against its peers. 100,000 timerfds need as many
# descriptors: the limit is raised first where root may (an ordinary desktop
# session's hard limit is usually above that), and the bench takes the rest.
peers=$PWD/build-bench/bench/peer_bench
if [[ $(id -u) -eq 0 && -x $peers ]] && command -v setpriv >/dev/null; then
  run_bench "peer_bench as an ordinary user (nobody)" \
    bash -c "ulimit -n 131072 2>/dev/null; cd /tmp && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
      --reset-env '$peers' --png /tmp/peer-bench-nobody.png"
fi
python3 bench/summary.py "$log"
if [[ ${#failed[@]} -gt 0 ]]; then
  printf 'bench.sh: failed: %s\n' "${failed[@]}"
  exit 1
fi
