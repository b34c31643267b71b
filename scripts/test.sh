#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: the plain build, an address+undefined sanitizer
# build, a thread sanitizer build (tests labelled tsan), a clang fuzz build
# (each fuzz target for FUZZ_SECONDS on a copy of its corpus) and the
# end-to-end tests against build/app/scrollview. Prints a summary; fails if
# any stage fails. STAGES="plain e2e" (names: deps plain asan tsan fuzz e2e)
# runs only some stages.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
ROOT=$PWD
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
(( FUZZ_SECONDS > 60 )) && FUZZ_SECONDS=60
(( FUZZ_SECONDS < 1 )) && FUZZ_SECONDS=1  # libFuzzer reads 0 as "no limit"
export PYTHONDONTWRITEBYTECODE=1
export CTEST_OUTPUT_ON_FAILURE=1
# Build folders: build, build-asan, build-tsan, build-fuzz (BUILD_DIR renames the set).
B=${BUILD_DIR:-build}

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
  ninja_build_dir "$dir"
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
}

plain() {
  configure "$B" && ninja -C "$B" -j2 && ctest --test-dir "$B" -LE e2e --output-on-failure
}

asan() {
  configure $B-asan -DSANITIZE=address,undefined -DBUILD_BENCHMARKS=OFF &&
    ninja -C $B-asan -j2 tests/all &&
    LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0 ${LSAN_OPTIONS:-}" \
      ctest --test-dir $B-asan -LE "e2e|package" --output-on-failure
}

tsan() {
  configure $B-tsan -DSANITIZE=thread -DBUILD_BENCHMARKS=OFF &&
    ninja -C $B-tsan -j2 tests/all &&
    TSAN_OPTIONS="halt_on_error=1 suppressions=$ROOT/scripts/tsan.supp ${TSAN_OPTIONS:-}" ctest --test-dir $B-tsan -L tsan --output-on-failure
}

fuzz() {
  CC=clang CXX=clang++ configure $B-fuzz -DBUILD_FUZZERS=ON -DBUILD_BENCHMARKS=OFF || return 1
  ninja -C $B-fuzz -j2 fuzz/all || return 1
  local exe name corpus work status=0
  for exe in $B-fuzz/fuzz/fuzz_*; do
    [[ -f $exe && -x $exe ]] || continue
    name=$(basename "$exe")
    corpus=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    [[ -d $corpus ]] && cp -r "$corpus/." "$work/"
    # Every committed input (past crashes among them) runs once first, so a
    # known crash fails the same way on every run, whatever the seed.
    if [[ -d $corpus ]] && ! "$exe" -runs=1 "$corpus"/* >"$B-fuzz/$name-replay.log" 2>&1; then
      tail -n 40 "$B-fuzz/$name-replay.log"
      echo "--- $name FAILED replaying $corpus (log: $B-fuzz/$name-replay.log)"
      status=1
      rm -rf "$work"
      continue
    fi
    echo "--- $name for $FUZZ_SECONDS s (corpus: $corpus, $(ls "$work" | wc -l) files)"
    if "$exe" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
         -artifact_prefix="$ROOT/$B-fuzz/$name-" "$work" >"$B-fuzz/$name.log" 2>&1; then
      tail -n 12 "$B-fuzz/$name.log" | grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' || true
    else
      tail -n 40 "$B-fuzz/$name.log"
      echo "--- $name FAILED (log: $B-fuzz/$name.log)"
      status=1
    fi
    rm -rf "$work"
  done
  return $status
}

e2e() {
  [[ -x $B/app/scrollview ]] || { echo "$B/app/scrollview was not built"; return 1; }
  ctest --test-dir "$B" -L e2e --output-on-failure
}

main() {
  local wanted=" ${STAGES:-deps plain asan tsan fuzz e2e} "
  want() { [[ $wanted == *" $1 "* ]]; }
  want deps && stage "dependencies" bash scripts/deps.sh
  want plain && stage "build + ctest ($B)" plain
  want asan && stage "address,undefined sanitizers ($B-asan)" asan
  want tsan && stage "thread sanitizer, tests labelled tsan ($B-tsan)" tsan
  want fuzz && stage "fuzzing, $FUZZ_SECONDS s per target ($B-fuzz)" fuzz
  want e2e && stage "end-to-end under Xvfb ($B)" e2e

  echo
  echo "=== summary"
  printf '%s\n' "${SUMMARY[@]}"
  return $FAILED
}

# Everything runs from main, so bash has read the whole file before it starts
# (editing the script while it runs cannot change what runs).
main "$@"
exit
