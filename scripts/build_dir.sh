# SPDX-License-Identifier: MIT
# Sourced by run.sh, test.sh and bench.sh, which all configure with Ninja.
#
# ninja_build_dir DIR: cmake refuses to configure a folder with another
# generator than the one it was first configured with (a bare
# `cmake -S . -B build` picks Unix Makefiles). If DIR's cache names another
# generator, remove the cache and every CMakeFiles folder (the old build's
# objects are in there), so that the next `cmake -G Ninja` starts afresh. The
# rest of the folder (e2e-artifacts/, say) stays.
ninja_build_dir() {
  local dir=$1 cache=$1/CMakeCache.txt generator
  [[ -f $cache ]] || return 0
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
  [[ $generator == Ninja ]] && return 0
  echo "$(basename "$0"): $dir was configured with the ${generator:-unknown} generator; removing its CMake cache to configure it with Ninja"
  rm -f "$cache"
  find "$dir" -type d -name CMakeFiles -prune -exec rm -rf {} +
}
