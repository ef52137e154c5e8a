#!/usr/bin/env bash
# Installs what is missing, checks the code's layout, builds, and runs every test: first
# all of them (unit, integration, window, end to end) under AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer, then all of them again in a plain build,
# then each fuzz target for a short while so a regression shows, then the Windows build
# with its tests under Wine, then the shipped 32-bit Windows program with its tests in an
# emulated 64-bit PC, then the plain build's program cut off by power cuts in that PC, then
# the core's tests as a 32-bit program under qemu-i386. The emulated PC is made meanwhile,
# from the start on: making it waits mostly on Debian's archive and the disk. Each part's
# time is printed at the end.
# The whole script is read before it runs (main below), so editing it during a run is safe.
set -euo pipefail
cd "$(dirname "$0")/.."

times=()
step() { # step NAME COMMAND...: runs the command and notes its time
  local name="$1" started
  shift
  started=$(date +%s)
  "$@"
  times+=("$(printf '%-34s %4d s' "$name" $(($(date +%s) - started)))")
}
started_all=$(date +%s)

asan_tests() {
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON -DTV_WERROR=ON >/dev/null
  cmake --build build/asan -j2
  (cd build/asan && ASAN_OPTIONS=detect_leaks=1 QT_QPA_PLATFORM=offscreen ctest -j2 --output-on-failure --timeout 300 \
    --output-junit "$PWD/junit.xml")
}
plain_tests() {
  # This build trusts a signing key of its own: its end-to-end runs use signed package
  # sets, the sanitizers' build unsigned ones.
  cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DTV_WERROR=ON >/dev/null
  scripts/signing-key.sh build/test
  cmake --build build/test -j2
  (cd build/test && QT_QPA_PLATFORM=offscreen ctest -j2 --output-on-failure --timeout 300 --output-junit "$PWD/junit.xml")
}
# The emulated PC, made in the background (its output in build/win32-vm-making.txt); the
# parts that boot it wait for it first.
pc_maker=""
start_making_the_pc() {
  mkdir -p build
  # A process group of its own: a run that fails meanwhile stops the making with it.
  setsid scripts/win32-vm.sh build > build/win32-vm-making.txt 2>&1 &
  pc_maker=$!
  trap '[ -z "$pc_maker" ] || kill -- "-$pc_maker" 2>/dev/null || true' EXIT
}
wait_for_the_pc() {
  [ -n "$pc_maker" ] || return 0
  local started status=0
  started=$(date +%s)
  wait "$pc_maker" || status=$?
  pc_maker=""
  if [ "$status" -ne 0 ]; then
    cat build/win32-vm-making.txt
    echo "the emulated PC could not be made"
    return 1
  fi
  local made
  made=$(sed -n 's/.*ready after \([0-9]*\) s.*/\1/p' build/win32-vm-making.txt)
  times+=("$(printf '%-34s %4s s, waited for %d s' "emulated PC made meanwhile" "${made:-0}" $(($(date +%s) - started)))")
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
  start_making_the_pc
  step "format and layers" bash -c 'scripts/check-format.sh && scripts/check-layers.sh'
  step "clang-tidy" scripts/tidy.sh build/test
  step "sanitizers: build and ctest" asan_tests
  step "plain: build and ctest" plain_tests
  step "fuzz targets" tests/fuzz/run.sh "${FUZZ_SECONDS:-15}"
  step "Windows: build and tests" scripts/windows.sh
  wait_for_the_pc
  step "32-bit Windows: emulated PC" tests/e2e/win32-vm-test.sh
  step "power cuts: emulated PC" tests/e2e/power-cut-test.sh build/test
  step "32-bit Linux: build and ctest" scripts/i386.sh

  echo
  echo "Skipped (each says why):"
  skipped_tests
  echo
  echo "Times of the test command's parts:"
  printf '  %s\n' "${times[@]}"
  printf '  %-34s %4d s\n' "whole" $(($(date +%s) - started_all))
}
main "$@"
