#!/usr/bin/env bash
# Builds and runs every test: the plain build, an address+undefined sanitizer
# build, a thread sanitizer build (tests labelled tsan), a clang fuzz build
# (each fuzz target for FUZZ_SECONDS on a copy of its corpus) and the
# end-to-end tests against build/app/scrollview. Prints a summary; fails if
# any stage fails.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
(( FUZZ_SECONDS > 60 )) && FUZZ_SECONDS=60
export PYTHONDONTWRITEBYTECODE=1
export CTEST_OUTPUT_ON_FAILURE=1

declare -a SUMMARY=()
FAILED=0
stage() {  # stage NAME COMMAND...: runs one stage, records its result
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  if "$@"; then
    SUMMARY+=("PASS  $name ($((SECONDS - start)) s)")
  else
    SUMMARY+=("FAIL  $name ($((SECONDS - start)) s)")
    FAILED=1
  fi
}

configure() {  # configure DIR CMAKE-ARGS...
  local dir=$1
  shift
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
}

plain() {
  configure build && ninja -C build -j2 && ctest --test-dir build -LE e2e --output-on-failure
}

asan() {
  configure build-asan -DSANITIZE=address,undefined -DBUILD_BENCHMARKS=OFF &&
    ninja -C build-asan -j2 tests/all &&
    ctest --test-dir build-asan -LE e2e --output-on-failure
}

tsan() {
  configure build-tsan -DSANITIZE=thread -DBUILD_BENCHMARKS=OFF &&
    ninja -C build-tsan -j2 tests/all &&
    TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --test-dir build-tsan -L tsan --output-on-failure
}

fuzz() {
  CC=clang CXX=clang++ configure build-fuzz -DBUILD_FUZZERS=ON -DBUILD_BENCHMARKS=OFF || return 1
  ninja -C build-fuzz -j2 fuzz/all || return 1
  local exe name corpus work status=0
  for exe in build-fuzz/fuzz/fuzz_*; do
    [[ -f $exe && -x $exe ]] || continue
    name=$(basename "$exe")
    corpus=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    [[ -d $corpus ]] && cp -r "$corpus/." "$work/"
    echo "--- $name for $FUZZ_SECONDS s (corpus: $corpus, $(ls "$work" | wc -l) files)"
    if "$exe" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
         -artifact_prefix="$ROOT/build-fuzz/$name-" "$work" >"build-fuzz/$name.log" 2>&1; then
      tail -n 12 "build-fuzz/$name.log" | grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' || true
    else
      tail -n 40 "build-fuzz/$name.log"
      echo "--- $name FAILED (log: build-fuzz/$name.log)"
      status=1
    fi
    rm -rf "$work"
  done
  return $status
}

e2e() {
  [[ -x build/app/scrollview ]] || { echo "build/app/scrollview was not built"; return 1; }
  ctest --test-dir build -L e2e --output-on-failure
}

stage "dependencies" bash scripts/deps.sh
stage "build + ctest (build)" plain
stage "address,undefined sanitizers (build-asan)" asan
stage "thread sanitizer, tests labelled tsan (build-tsan)" tsan
stage "fuzzing, $FUZZ_SECONDS s per target (build-fuzz)" fuzz
stage "end-to-end under Xvfb (build)" e2e

echo
echo "=== summary"
printf '%s\n' "${SUMMARY[@]}"
exit $FAILED
