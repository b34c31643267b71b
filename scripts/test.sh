#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: the plain build, an address+undefined sanitizer
# build, a thread sanitizer build (tests labelled tsan), a clang fuzz build
# (each fuzz target for FUZZ_SECONDS on a copy of its corpus), the
# end-to-end tests against build/app/scrollview and the style check
# (clang-format and the naming check of clang-tidy, see .clang-tidy). Prints a
# summary; fails if any stage fails. STAGES="plain e2e" (names: deps plain
# asan tsan fuzz e2e style) runs only some stages; `scripts/test.sh style`
# runs only the style check.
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
    ninja -C $B-asan -j2 tests/all examples/all &&
    LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0 ${LSAN_OPTIONS:-}" \
      ctest --test-dir $B-asan -LE "e2e|package" --output-on-failure
}

tsan() {
  configure $B-tsan -DSANITIZE=thread -DBUILD_BENCHMARKS=OFF &&
    ninja -C $B-tsan -j2 tests/all examples/all &&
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

# Every C/C++ source and header under version control or not, outside build
# folders (build*, out) and the git metadata, NUL-separated.
style_sources() {
  find . \( -path ./.git -o -path './build*' -o -path ./out \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) -print0
}

# clang-format over every source and header; then clang-tidy with only the
# naming check over every translation unit of the plain build's compilation
# database (generated sources included), our headers through the
# HeaderFilterRegex of .clang-tidy. Any finding fails the stage.
style() {
  local status=0 files
  echo "--- clang-format --dry-run -Werror"
  style_sources | xargs -0 clang-format --dry-run -Werror || status=1
  configure "$B" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON || return 1
  files=$(python3 -c 'import json, sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' \
    "$B/compile_commands.json") || return 1
  # Generated translation units (the embedded form description) exist only
  # once the build made them: make those that are missing, nothing else.
  local missing=() f
  while read -r f; do
    [[ -e $f ]] || missing+=("$(realpath --relative-to="$B" "$f")")
  done <<<"$files"
  (( ${#missing[@]} == 0 )) || ninja -C "$B" -j2 "${missing[@]}" || return 1
  echo "--- clang-tidy readability-identifier-naming ($(wc -l <<<"$files") translation units)"
  local checks='-*,readability-identifier-naming'
  if command -v run-clang-tidy >/dev/null && run-clang-tidy --help 2>&1 | grep -q -- '-warnings-as-errors'; then
    run-clang-tidy -j2 -quiet -p "$B" -checks="$checks" -warnings-as-errors='*' >"$B/clang-tidy.log" 2>&1 || status=1
  else
    # An older run-clang-tidy cannot pass --warnings-as-errors on: call clang-tidy itself.
    xargs -d '\n' -P2 -n4 clang-tidy -p "$B" --quiet -checks="$checks" --warnings-as-errors='*' \
      <<<"$files" >"$B/clang-tidy.log" 2>&1 || status=1
  fi
  grep -E '(warning|error):' "$B/clang-tidy.log" | sort -u
  (( status == 0 )) || echo "--- style check FAILED (clang-tidy log: $B/clang-tidy.log)"
  return $status
}

main() {
  local wanted=" ${STAGES:-deps plain asan tsan fuzz e2e style} "
  [[ ${1:-} == style ]] && wanted=" style "
  want() { [[ $wanted == *" $1 "* ]]; }
  want deps && stage "dependencies" bash scripts/deps.sh
  want plain && stage "build + ctest ($B)" plain
  want asan && stage "address,undefined sanitizers ($B-asan)" asan
  want tsan && stage "thread sanitizer, tests labelled tsan ($B-tsan)" tsan
  want fuzz && stage "fuzzing, $FUZZ_SECONDS s per target ($B-fuzz)" fuzz
  want e2e && stage "end-to-end under Xvfb ($B)" e2e
  want style && stage "style: clang-format, clang-tidy naming ($B)" style

  echo
  echo "=== summary"
  printf '%s\n' "${SUMMARY[@]}"
  return $FAILED
}

# Everything runs from main, so bash has read the whole file before it starts
# (editing the script while it runs cannot change what runs).
main "$@"
exit
