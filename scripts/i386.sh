#!/usr/bin/env bash
# The portable core and its unit and integration tests as a 32-bit x86 program, run under
# qemu-i386: the word size of the shipped 32-bit Windows program (4-byte pointers, size_t
# and long) on a machine whose kernel runs no 32-bit program itself. Needs the native
# build in build/test for the stand-in installers (a 32-bit program cannot start another).
# With the argument `build` it only builds (the test command does so in the background).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh +i386
# shellcheck source=scripts/cache.sh
source scripts/cache.sh
use_compiler_cache

# Line tables only (-g1), as the test command's native test builds, and optimized at -O1:
# the emulator then translates and runs less code (its ctest took 305 instead of 365
# processor-seconds, 190 instead of 215 s).
cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DTV_WERROR=ON \
  -DTV_NATIVE_STUB_DIR="$PWD/build/test/tests/stubs" >/dev/null
cmake --build build/i386 -j2
for program in build/i386/tests/unit_tests build/i386/tests/integration_tests; do
  file -b "$program" | grep -q "^ELF 32-bit LSB .* Intel 80386" || { echo "$program is not a 32-bit program"; exit 1; }
done
[ "${1:-}" = build ] && exit 0

# The client's death test runs its own program again (gtest's "threadsafe" style: a fresh
# process, so that the first connection is really the first), and the tests of held files
# start a program that holds one. A 32-bit program can start
# another only where the kernel hands such files to the emulator through binfmt_misc, and a
# fresh machine has no such registration. We register the emulator ourselves for this run
# and take the registration away after it, rather than leave the test out: the run then
# proves the same on every machine, and needs nothing done by hand. Where the kernel
# refuses (no binfmt_misc, no privilege), that one test is left out and the run says so.
binfmt=/proc/sys/fs/binfmt_misc
entry=tvinstall-i386
mounted_here=""
registered_here=""
cleanup() {
  [ -n "$registered_here" ] && echo -1 > "$binfmt/$entry" 2>/dev/null
  [ -n "$mounted_here" ] && umount "$binfmt" 2>/dev/null
  return 0
}
trap cleanup EXIT
register_emulator() {
  if ! mountpoint -q "$binfmt"; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || return 1
    mounted_here=1
  fi
  [ -e "$binfmt/$entry" ] && echo -1 > "$binfmt/$entry" # left by a run that was killed
  # An i386 ELF executable or shared object, as Debian's qemu-user-binfmt describes it.
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":$entry:M::$magic:$mask:$(command -v qemu-i386):" > "$binfmt/register" 2>/dev/null || return 1
  registered_here=1
}
also_left_out=""
if ! register_emulator; then
  echo "i386: the kernel takes no binfmt_misc registration here; left out: the client's death test and the tests of files another program holds"
  also_left_out="|CaFileThatGivesNoCertificateIsReportedAtTheFirstConnection|AHeldTarget|AFileInUse|HoldsOpen|ProgramHolds|ARunCutOffWhileItsSetTakesItsNames"
fi

# Left out, for the emulator's sake only:
# - NonProgramFileIsRefusedBySystem: qemu-user starts children by fork and exec, so
#   posix_spawn cannot report that the system refused to run a file;
# - ReadOnlyDataFolderFailsAndChangesNothing, AnUnreadableOfflineManifestIsRecordedAndShownNowhere
#   and AFileOfAnotherOwnerIsFoundOpenThroughProc: as root they run themselves again as
#   another user through /proc/PID/exe, which names the emulator.
# The ZIP64 test of an entry past 4 GiB runs here (about 15 s under the emulator).
(cd build/i386 && TV_LARGE_ZIP64=1 ctest -j2 --output-on-failure --timeout 300 \
  -E "NonProgramFileIsRefusedBySystem|ReadOnlyDataFolderFailsAndChangesNothing|AnUnreadableOfflineManifestIsRecordedAndShownNowhere|AFileOfAnotherOwnerIsFoundOpenThroughProc$also_left_out")
