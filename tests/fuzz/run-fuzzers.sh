#!/bin/sh
# Builds the libFuzzer targets (clang, -DSELMASK_FUZZ=ON) and runs each for
# a bounded time on a copy of its seed corpus, so the corpus in the
# repository is never changed. Prints the executions of every target and
# exits non-zero when any target found something: a crash, a failed
# property, a leak, a sanitizer report or a timeout. The inputs that did
# it are kept in $FUZZ_BUILD_DIR/fuzz-findings/<target>/.
#
#   FUZZ_SECONDS    time per target (default 60)
#   FUZZ_BUILD_DIR  build directory (default build-fuzz in the repository)
#   FUZZ_TARGETS    targets to run (default all)
#   CC, CXX         compilers for a first configure (default clang, clang++)
#   FUZZ_CMAKE_ARGS more cmake arguments for that configure (CI makes
#                   warnings errors with them)
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$repo/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"autoexec_fuzz patch_fuzz dos_path_fuzz keyboard_fuzz key_script_fuzz fat_image_fuzz pklite_fuzz"}

if [ ! -f "$build/CMakeCache.txt" ]; then
  # shellcheck disable=SC2086
  CC=${CC:-clang} CXX=${CXX:-clang++} \
    cmake -S "$repo" -B "$build" -DSELMASK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo ${FUZZ_CMAKE_ARGS:-} || exit 2
fi
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j2 || exit 2

# Undefined behaviour is a finding, not a line in the log.
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS ASAN_OPTIONS

work=$(mktemp -d /tmp/run-fuzzers.XXXXXX) || exit 2
trap 'rm -rf "$work"' EXIT INT TERM
findings_root=$build/fuzz-findings
status=0
summary=""

for target in $targets; do
  corpus=$work/corpus-$target
  mkdir -p "$corpus"
  if [ -d "$here/corpus/$target" ]; then cp "$here/corpus/$target/"* "$corpus/" 2>/dev/null; fi
  findings=$findings_root/$target
  mkdir -p "$findings"
  # The patch pass needs inputs of several 2048-byte blocks.
  max_len=4096
  [ "$target" = patch_fuzz ] && max_len=9000
  # Sparse images: a boot sector, FAT starts and directories as pieces.
  [ "$target" = fat_image_fuzz ] && max_len=16384
  # Packed programs of the seed corpus, made by the test writer.
  [ "$target" = pklite_fuzz ] && max_len=16384
  log=$work/$target.log
  echo "== $target: $seconds s"
  "$build/tests/fuzz/$target" "$corpus" -max_total_time="$seconds" -print_final_stats=1 \
    -max_len="$max_len" -timeout=20 -artifact_prefix="$findings/" >"$log" 2>&1
  result=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=0
  verdict=ok
  if [ "$result" -ne 0 ] || grep -q -e "runtime error:" -e "ERROR: AddressSanitizer" \
      -e "ERROR: LeakSanitizer" -e "FINDING:" "$log"; then
    verdict="FOUND SOMETHING (exit $result)"
    status=1
    grep -A 30 -m 1 -e "FINDING:" -e "ERROR:" -e "runtime error:" "$log"
    ls "$findings"
  fi
  echo "$target: $runs executions in $seconds s: $verdict"
  summary="$summary$target: $runs executions, $verdict
"
done

echo
echo "Summary"
printf '%s' "$summary"
exit $status
