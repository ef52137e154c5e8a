#!/usr/bin/env bash
# Installs what is missing, checks the code's layout, builds, and runs every test: first
# all of them (unit, integration, window, end to end) under AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer, then all of them again in a plain build,
# then each fuzz target for a short while so a regression shows, then the Windows build
# with its tests under Wine, then the shipped 32-bit Windows program with its tests in an
# emulated 64-bit PC, then the plain build's program cut off by power cuts in that PC, then
# the core's tests as a 32-bit program under qemu-i386. What these later parts build is
# built in the background meanwhile (below). Each part's time is printed at the end.
# The whole script is read before it runs (main below), so editing it during a run is safe.
set -euo pipefail
cd "$(dirname "$0")/.."

times=()
mkdir -p build
# Processor time: a part's subshell, or a background job's shell, writes bash's `times` at
# its end (its own and its waited children's user and system time, every process it
# started included), so that the summary shows where the processors went and not only
# the wall time.
cpu_seconds() { # FILE
  awk '{ for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } } END { printf "%d", t }' "$1"
}
note_time() { # NAME STARTED CPU_FILE
  times+=("$(printf '%-34s %4d s  (processors %5d s)' "$1" $(($(date +%s) - $2)) "$(cpu_seconds "$3")")")
}
step() { # step NAME COMMAND...: runs the command and notes its time
  local name="$1" started
  shift
  started=$(date +%s)
  (
    trap 'times > build/.step.cpu' EXIT
    "$@"
  )
  note_time "$name" "$started" build/.step.cpu
}
started_all=$(date +%s)

# The test builds carry line tables only (-g1): enough for every stack trace a sanitizer or
# a debugger prints on a failure, and a test source compiles in about 40 % less time than
# with full debug information.
debug=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1)
asan_tests() {
  cmake -S . -B build/asan "${debug[@]}" -DTV_SANITIZE=ON -DTV_WERROR=ON >/dev/null
  cmake --build build/asan -j2
  (cd build/asan && ASAN_OPTIONS=detect_leaks=1 QT_QPA_PLATFORM=offscreen ctest -j2 --output-on-failure --timeout 300 \
    --output-junit "$PWD/junit.xml")
}
plain_tests() {
  # This build trusts a signing key of its own: its end-to-end runs use signed package
  # sets, the sanitizers' build unsigned ones.
  cmake -S . -B build/test "${debug[@]}" -DTV_WERROR=ON >/dev/null
  scripts/signing-key.sh build/test
  cmake --build build/test -j2
  (cd build/test && QT_QPA_PLATFORM=offscreen ctest -j2 --output-on-failure --timeout 300 --output-junit "$PWD/junit.xml")
}
# Work that no part waits for at once runs in the background: the Windows builds with
# their OpenSSL and ISA-L and the 32-bit Linux build at low priority, so that they take the
# processors only while the parts in front wait (on servers, processes, the disk); the
# emulated PC's making at a part's priority, since it waits mostly on Debian's archive and
# the disk itself, and at low priority all of it would be left for the end. Each one's
# output goes to build/NAME.txt; a part that needs one waits for it first.
declare -A background=()
stop_background() {
  local pid
  for pid in "${background[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  return 0
}
trap stop_background EXIT
in_background() { # [--at-once] NAME COMMAND...
  local share=19
  [ "$1" = --at-once ] && share=0 && shift
  local name="$1"
  shift
  # A session of its own: a run that fails meanwhile stops its process group with it. The
  # kernel shares the processors between sessions before it weighs nice values, so the
  # session's own share is lowered too (its autogroup's nice), or it would take as much
  # as the parts in front.
  setsid bash -c 'echo "$0" > /proc/self/autogroup 2>/dev/null || true
    trap "times > \"$1\"" EXIT
    nice -n "$0" "${@:2}"' "$share" "build/$name.cpu" "$@" > "build/$name.txt" 2>&1 &
  background[$name]=$!
}
await() { # NAME: waits for it and notes how long; its output if it failed
  local name="$1" started status=0 pid="${background[$1]}"
  started=$(date +%s)
  # Now the parts wait for it: it gets the priority of a part in front.
  echo 0 > "/proc/$pid/autogroup" 2>/dev/null || true
  renice -n 0 -g "$pid" > /dev/null 2>&1 || true
  wait "$pid" || status=$?
  unset "background[$name]"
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

main() {
  step "packages" scripts/install-deps.sh +windows +vm +i386
  in_background --at-once emulated-pc scripts/win32-vm.sh build
  in_background windows-builds scripts/windows.sh builds
  in_background i386-build scripts/i386.sh build
  step "format and layers" bash -c 'scripts/check-format.sh && scripts/check-layers.sh'
  step "clang-tidy" scripts/tidy.sh build/test
  step "sanitizers: build and ctest" asan_tests
  step "plain: build and ctest" plain_tests
  step "fuzz targets" tests/fuzz/run.sh "${FUZZ_SECONDS:-15}"
  await windows-builds
  step "Windows: tests" scripts/windows.sh
  await emulated-pc
  step "32-bit Windows: emulated PC" tests/e2e/win32-vm-test.sh
  step "power cuts: emulated PC" tests/e2e/power-cut-test.sh build/test
  await i386-build
  step "32-bit Linux: ctest" scripts/i386.sh

  echo
  echo "Skipped (each says why):"
  skipped_tests
  echo
  echo "Times of the test command's parts:"
  printf '  %s\n' "${times[@]}"
  times > build/.whole.cpu
  note_time "whole" "$started_all" build/.whole.cpu
  printf '  %s\n' "${times[-1]}"
}
main "$@"
