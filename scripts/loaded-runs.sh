#!/usr/bin/env bash
# Runs the suites that a slow or busy machine would trip, side by side so that each loads
# the machine for the other: the emulated PC's suites (tests/e2e/win32-vm-test.sh) and the
# sanitizers' whole ctest, ROUNDS times in a row (default 5). Needs what the test command
# built (build/asan, build/win32, build/test and the emulated PC). Prints each round's
# outcome and the counts; exits non-zero if any round failed. Each run's output stays in
# build/loaded-runs/.
#
#   scripts/loaded-runs.sh [ROUNDS]
set -uo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
logs=build/loaded-runs
mkdir -p "$logs"

passed_pc=0 passed_asan=0
for round in $(seq 1 "$rounds"); do
  started=$(date +%s)
  tests/e2e/win32-vm-test.sh > "$logs/pc-$round.txt" 2>&1 &
  pc=$!
  (cd build/asan && ASAN_OPTIONS=detect_leaks=1 QT_QPA_PLATFORM=offscreen ctest -j2 --timeout 300 \
    --output-on-failure) > "$logs/asan-$round.txt" 2>&1
  asan=$?
  wait "$pc"
  pc=$?
  [ "$pc" -eq 0 ] && passed_pc=$((passed_pc + 1))
  [ "$asan" -eq 0 ] && passed_asan=$((passed_asan + 1))
  echo "round $round: emulated PC $([ "$pc" -eq 0 ] && echo passed || echo FAILED)," \
    "sanitizers $([ "$asan" -eq 0 ] && echo passed || echo FAILED)" \
    "($(grep -h "tests passed" "$logs/asan-$round.txt" | tail -1)), $(($(date +%s) - started)) s"
done
echo "emulated PC: $passed_pc of $rounds passed; sanitizers: $passed_asan of $rounds passed"
[ "$passed_pc" -eq "$rounds" ] && [ "$passed_asan" -eq "$rounds" ]
