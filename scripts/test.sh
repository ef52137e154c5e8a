#!/usr/bin/env bash
# Installs what is missing, checks the code's layout, builds, and runs every test: all of
# them (unit, integration, window, end to end) in a plain build and again under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, each fuzz target for a
# short while so a regression shows, the Windows build with its tests under Wine, the
# shipped 32-bit Windows program with its tests in an emulated 64-bit PC, the plain
# build's program cut off by power cuts in that PC, and the core's tests as a 32-bit
# program under qemu-i386. Six lanes run side by side once the plain build stands: the
# plain build's native suites (the "native" lane, below), the sanitizers' build and
# suites, the power cuts and the 32-bit Windows suites, each in an emulated PC of its own
# (the "PC" lanes), the 32-bit Linux suites, and the 64-bit Windows suites with the fuzz
# targets (this script's own). What these need is built in the background meanwhile.
# Each part's time is printed at the end, with the compiler cache's hit rate.
#
# Every build compiles through the compiler cache, and OpenSSL for Windows and the
# emulated PC are made once per recipe (scripts/cache.sh): a second run on the same
# machine, in any folder, builds little.
# The whole script is read before it runs (main below), so editing it during a run is safe.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's own programs first, the ones install-deps.sh installs: a shim of another Python
# installation ahead of them in PATH costs half a second of processor time at each start,
# and the tests start Python for every archive they make.
export PATH="/usr/sbin:/usr/bin:/sbin:/bin:$PATH"

mkdir -p build
# shellcheck source=scripts/cache.sh
source scripts/cache.sh
# Each part's line of the parts table goes to the times file of the lane it ran in.
times_file=build/.times-main
# Processor time: a part's subshell, or a background job's shell, writes bash's `times` at
# its end (its own and its waited children's user and system time, every process it
# started included), so that the summary shows where the processors went and not only
# the wall time.
cpu_seconds() { # FILE
  awk '{ for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } } END { printf "%d", t }' "$1"
}
note_time() { # NAME STARTED CPU_FILE
  printf '%-34s %4d s  (processors %5d s)\n' "$1" $(($(date +%s) - $2)) "$(cpu_seconds "$3")" >> "$times_file"
}
step() { # step NAME COMMAND...: runs the command and notes its time
  local name="$1" started
  shift
  started=$(date +%s)
  (
    trap 'times > "$times_file.cpu"' EXIT
    "$@"
  )
  note_time "$name" "$started" "$times_file.cpu"
}
started_all=$(date +%s)

# The test builds carry line tables only (-g1): enough for every stack trace a sanitizer or
# a debugger prints on a failure, and a test source compiles in about 40 % less time than
# with full debug information. LLVM's linker links them: the plain and the sanitizers'
# programs took 11 and 14 instead of 18 and 23 processor-seconds to link.
debug=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
# Two tests at a time in the native builds: four gained nothing measurable with the other
# lanes beside them, which keep both processors busy.
parallel_tests=2
asan_tests() {
  cmake -S . -B build/asan "${debug[@]}" -DTV_SANITIZE=ON -DTV_WERROR=ON >/dev/null
  cmake --build build/asan -j2
  (cd build/asan && ASAN_OPTIONS=detect_leaks=1 QT_QPA_PLATFORM=offscreen ctest -j"$parallel_tests" --output-on-failure \
    --timeout 300 --output-junit "$PWD/junit.xml")
}
# The run engine's tests under ThreadSanitizer: the engine and the layers beneath it, built
# alone, without the window or any other test.
tsan_tests() {
  cmake -S . -B build/tsan "${debug[@]}" -DTV_TSAN=ON -DTV_WINDOW=OFF -DTV_WERROR=ON >/dev/null
  cmake --build build/tsan -j2 --target run_tests
  TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/run_tests --gtest_brief=1
}
plain_build() {
  # This build trusts a signing key of its own: its end-to-end runs use signed package
  # sets, the sanitizers' build unsigned ones.
  cmake -S . -B build/test "${debug[@]}" -DTV_WERROR=ON >/dev/null
  scripts/signing-key.sh build/test
  cmake --build build/test -j2
}
plain_tests() {
  (cd build/test && QT_QPA_PLATFORM=offscreen ctest -j"$parallel_tests" --output-on-failure --timeout 300 \
    --output-junit "$PWD/junit.xml")
}
# Work that no part waits for at once runs in the background: the 32-bit Linux build at
# low priority, so that it takes the processors only while the parts in front wait (on
# servers, processes, the disk); the Windows builds with their OpenSSL and ISA-L, the
# emulated PC's making and the native lane at a part's priority (the other platforms'
# lane waits for the Windows builds, which from a new machine are its longest piece; the
# PC's making waits mostly on Debian's archive and the disk itself, and at low priority
# all of it would be left for the end). Each one's output goes to build/NAME.txt, its exit code to
# build/NAME.status; a part that needs one waits for it first, from either lane.
background=()
stop_background() {
  local pid
  for pid in "${background[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  return 0
}
# The parts' times, also of a run that failed: where its time went is worth as much then.
parts_table() {
  echo "Times of the test command's parts (the native lane beside the others):"
  sed 's/^/  /' build/.times-main
  [ -f build/.times-native ] && sed 's/^/  native: /' build/.times-native
  [ -f build/.times-sanitizers ] && sed 's/^/  sanitizers: /' build/.times-sanitizers
  [ -f build/.times-power-cuts ] && sed 's/^/  PC 1: /' build/.times-power-cuts
  [ -f build/.times-win32 ] && sed 's/^/  PC 2: /' build/.times-win32
  [ -f build/.times-i386 ] && sed 's/^/  i386: /' build/.times-i386
  return 0
}
on_exit() {
  local status=$?
  stop_background
  if [ "$status" -ne 0 ] && [ "$times_file" = build/.times-main ]; then
    echo
    parts_table
  fi
}
trap on_exit EXIT
in_background() { # [--at-once] NAME COMMAND...
  local share=19
  [ "$1" = --at-once ] && share=0 && shift
  local name="$1"
  shift
  rm -f "build/$name.status"
  # A session of its own: a run that fails meanwhile stops its process group with it. The
  # kernel shares the processors between sessions before it weighs nice values, so the
  # session's own share is lowered too (its autogroup's nice), or it would take as much
  # as the parts in front.
  setsid bash -c 'echo "$0" > /proc/self/autogroup 2>/dev/null || true
    status=1
    trap "times > \"\$1\"; echo \$status > \"\$2\"" EXIT
    nice -n "$0" "${@:3}"
    status=$?' "$share" "build/$name.cpu" "build/$name.status" "$@" > "build/$name.txt" 2>&1 &
  background+=($!)
  echo $! > "build/$name.pid"
}
still_running() { # PID: alive, and not a child that has ended and waits to be reaped
  local state
  state=$(ps -o stat= -p "$1" 2> /dev/null) && [[ "$state" != Z* ]]
}
await() { # NAME: waits for it and notes how long; its output if it failed
  local name="$1" started status pid
  pid=$(cat "build/$name.pid")
  started=$(date +%s)
  # Now the parts wait for it: it gets the priority of a part in front.
  { echo 0 > "/proc/$pid/autogroup"; } 2>/dev/null || true # gone already: nothing to raise
  renice -n 0 -g "$pid" > /dev/null 2>&1 || true
  # Its exit code is written last, after its processor time; the other lane's jobs are
  # not this shell's children, so the file is watched rather than the process waited for.
  while [ ! -s "build/$name.status" ]; do
    if ! still_running "$pid"; then
      [ -s "build/$name.status" ] && break
      echo "$name ended without its exit code (killed?); its output is in build/$name.txt"
      return 1
    fi
    sleep 1
  done
  status=$(cat "build/$name.status")
  if [ "$status" -ne 0 ]; then
    cat "build/$name.txt"
    echo "$name failed in the background (its output above, and in build/$name.txt)"
    return 1
  fi
  note_time "  waited for $name" "$started" "build/$name.cpu"
}
skipped_tests() { # what each ctest run skipped, and why
  local build
  for build in build/asan build/test; do
    [ -f "$build/junit.xml" ] && scripts/skipped.py "$build/junit.xml" | sed "s|^|  $build: |"
  done
  return 0
}

# The native lane: the plain build's suites, the run engine under ThreadSanitizer and
# clang-tidy, beside the other lanes.
native_lane() {
  times_file=build/.times-native
  : > "$times_file"
  step "plain: ctest" plain_tests
  step "ThreadSanitizer: the run engine" tsan_tests
  step "clang-tidy" scripts/tidy.sh build/test
}
# The sanitizers' lane, beside the native one rather than after it: the plain suites
# spend most of their time waiting (136 of 340 s on the processors), and the sanitizers'
# suites behind them made the native lane the run's longest (1209 of 1215 s).
sanitizer_lane() {
  times_file=build/.times-sanitizers
  : > "$times_file"
  step "build and ctest" asan_tests
}

# The emulated PCs' lanes, side by side, each booting a PC of its own from the same
# snapshot: the power cuts once the PC and the plain build stand, the shipped 32-bit
# Windows program's suites once the Windows builds do. Each PC emulates one processor.
power_cut_lane() {
  times_file=build/.times-power-cuts
  : > "$times_file"
  await emulated-pc
  step "power cuts: emulated PC" tests/e2e/power-cut-test.sh build/test
}
win32_lane() {
  times_file=build/.times-win32
  : > "$times_file"
  await emulated-pc
  await windows-builds
  step "32-bit Windows: emulated PC" tests/e2e/win32-vm-test.sh
}

# The 32-bit Linux lane: the core's suites under qemu-i386 once their build stands (it
# needs the plain build's stand-in installers too).
i386_lane() {
  times_file=build/.times-i386
  : > "$times_file"
  await i386-build
  step "32-bit Linux: ctest" scripts/i386.sh
}

# The compiler cache's hits of this run, of the builds that went through it.
compiler_cache_report() {
  ccache --print-stats | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { total = hits + misses
      if (total > 0) printf "Compiler cache: %d hits of %d compilations (%.1f %%)\n", hits, total, 100 * hits / total
      else print "Compiler cache: no compilation went through it" }'
}

main() {
  case "${1:-}" in
    --native-lane) native_lane; return ;;
    --sanitizer-lane) sanitizer_lane; return ;;
    --power-cut-lane) power_cut_lane; return ;;
    --win32-lane) win32_lane; return ;;
    --i386-lane) i386_lane; return ;;
  esac
  : > "$times_file"
  rm -f build/.times-native build/.times-sanitizers build/.times-power-cuts build/.times-win32 build/.times-i386
  step "packages" scripts/install-deps.sh +windows +vm +i386
  use_compiler_cache
  ccache --zero-stats > /dev/null
  in_background --at-once emulated-pc scripts/win32-vm.sh build
  in_background --at-once windows-builds scripts/windows.sh builds
  in_background i386-build scripts/i386.sh build
  step "format and layers" bash -c 'scripts/check-format.sh && scripts/check-layers.sh'
  step "plain: build" plain_build
  in_background --at-once native-lane scripts/test.sh --native-lane
  in_background --at-once sanitizer-lane scripts/test.sh --sanitizer-lane
  in_background --at-once power-cut-lane scripts/test.sh --power-cut-lane
  in_background --at-once win32-lane scripts/test.sh --win32-lane
  in_background --at-once i386-lane scripts/test.sh --i386-lane
  await windows-builds
  # No suite needs the same-bytes build of the Windows program, so neither the suites
  # here nor the 32-bit Windows lane wait for it: it takes the processors only while they
  # wait, and is awaited last.
  in_background same-bytes scripts/windows.sh reproduce
  step "Windows: tests" scripts/windows.sh tests
  step "fuzz targets" tests/fuzz/run.sh "${FUZZ_SECONDS:-15}"
  await power-cut-lane
  await win32-lane
  await i386-lane
  await native-lane
  await sanitizer-lane
  await same-bytes
  echo
  echo "The emulated PCs' lanes (power cuts; the 32-bit Windows program):"
  cat build/power-cut-lane.txt build/win32-lane.txt
  echo
  echo "The 32-bit Linux lane:"
  cat build/i386-lane.txt
  echo
  echo "The native lane (plain, ThreadSanitizer, clang-tidy):"
  cat build/native-lane.txt
  echo
  echo "The sanitizers' lane:"
  cat build/sanitizer-lane.txt
  echo
  echo "The Windows program built again in another folder:"
  cat build/same-bytes.txt

  echo
  echo "Skipped (each says why):"
  skipped_tests
  echo
  parts_table
  # The background jobs have ended: reaped, their processor time counts in the whole.
  wait
  times > build/.whole.cpu
  note_time "whole" "$started_all" build/.whole.cpu
  echo "  $(tail -1 "$times_file")"
  compiler_cache_report
}
main "$@"
