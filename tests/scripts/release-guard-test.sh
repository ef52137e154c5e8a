#!/usr/bin/env bash
# The release script makes its folder anew, so it refuses, before it builds or deletes
# anything, a folder that holds the checkout or the builds, or one that exists and is no
# earlier release. Run on a copy of the script in a checkout of the test's own: a guard
# that let one through would delete only that.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tests/e2e/checks.sh
source "$here/tests/e2e/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checkout="$work/dealer/checkout"
mkdir -p "$checkout/scripts" "$checkout/build/release" "$work/mine" "$work/earlier"
cp "$here/scripts/release.sh" "$checkout/scripts/"
echo "work" > "$checkout/source.txt"
echo "a build" > "$checkout/build/release/program"
echo "someone's" > "$work/mine/file.txt"
touch "$work/earlier/.tvinstall-release" "$work/zipped.zip"
before=$(cd "$work" && find . -type f | LC_ALL=C sort | xargs sha256sum)

refused() { # what, folder, words of the reason
  local output status=0
  output=$(cd "$work" && bash "$checkout/scripts/release.sh" "$2" 2>&1) || status=$?
  if [ "$status" -eq 1 ] && [[ "$output" == *"nothing was deleted: "*"$3"* ]]; then
    echo "ok: $1: refused: ${output#release: }"
  else
    fail "$1: exit $status: $output"
  fi
}
refused "the checkout itself" "$checkout" "it holds the checkout"
refused "the checkout given as ." "$checkout/." "it holds the checkout"
refused "a folder above the checkout" "$work/dealer" "it holds the checkout"
refused "the root" / "it holds the checkout"
refused "the build folder" "$checkout/build" "it holds the builds"
refused "a folder of someone else's" "$work/mine" "is no earlier release"
refused "a folder whose ZIP exists and is no release's" "$work/zipped" "is no earlier release"
[ "$before" = "$(cd "$work" && find . -type f | LC_ALL=C sort | xargs sha256sum)" ] &&
  echo "ok: every file is as before" || fail "a refused release changed files"

# An earlier release's folder passes the guard: the script goes on (here it stops at git,
# since the test's checkout is none) and deletes nothing yet.
output=$(cd "$work" && bash "$checkout/scripts/release.sh" "$work/earlier" 2>&1)
[[ "$output" != *"nothing was deleted"* ]] && [ -e "$work/earlier/.tvinstall-release" ] &&
  echo "ok: an earlier release passes the guard" || fail "an earlier release: $output"
finish
