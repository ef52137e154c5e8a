#!/usr/bin/env bash
# clang-tidy over the core (util, host, source, install, run, wizard) with the project's
# .clang-tidy; fails on any finding. $1: the build folder whose compile commands to use
# (clang is told to pass over the options only GCC knows). A file that came out clean with
# the same checks, command and preprocessed text (scripts/tidy-keys.py) is not checked
# again: its key stays in the machine's cache (scripts/cache.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/cache.sh
source scripts/cache.sh
build="${1:-build/test}"
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
core="$PWD/(util|host|source|install|run|wizard)/.*\.cpp$"
clean="$TV_CACHE/tidy"
mkdir -p "$clean"
keys=$(python3 scripts/tidy-keys.py "$build" "$PWD" "$core")
todo=()
while read -r key file; do
  if [ -e "$clean/$key" ]; then touch "$clean/$key"; else todo+=("$file"); fi
done <<<"$keys"
echo "clang-tidy: $((${#todo[@]})) of $(wc -l <<<"$keys") files to check, the others came out clean as they are"
[ ${#todo[@]} -eq 0 ] && exit 0
files="^($(printf '%s\n' "${todo[@]}" | sed 's/[.+]/\\&/g' | paste -sd'|'))$"
status=0
output=$(run-clang-tidy -p "$build" -j2 -quiet -extra-arg=-Wno-unknown-warning-option "$files" 2>&1) || status=$?
if [ "$status" -ne 0 ] || grep -qE "(warning|error):" <<<"$output"; then
  echo "$output"
  echo "clang-tidy found faults in the core (see above)"
  exit 1
fi
# All clean: their keys are kept, and keys unused for a month go.
while read -r key file; do touch "$clean/$key"; done <<<"$keys"
find "$clean" -type f -mtime +30 -delete
