#!/usr/bin/env bash
# The test command's caches of entries built once per recipe (scripts/cache.sh), with a
# recipe of a few bytes in a cache of the test's own: a changed recipe gives a new entry
# and the same one none; an entry cut off midway and a damaged one are made anew; a maker
# that fails leaves no entry.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tests/e2e/checks.sh
source "$here/tests/e2e/checks.sh"
work=$(mktemp -d)
export work
trap 'rm -rf "$work"' EXIT
export TVINSTALL_CACHE="$work/cache"
# shellcheck source=scripts/cache.sh
source "$here/scripts/cache.sh"

# The tiny recipe: its text in a file of the entry, and a line in makes.txt per making.
make_recipe() { # TEXT FOLDER
  echo "$1" >> "$work/makes.txt"
  mkdir -p "$2/lib"
  printf '%s\n' "$1" > "$2/lib/recipe.txt"
}
makes() { wc -l < "$work/makes.txt" 2>/dev/null || echo 0; }
holds() { # what, entry, text
  if [ "$(cat "$2/lib/recipe.txt" 2>/dev/null)" = "$3" ]; then echo "ok: $1"; else fail "$1: $2 holds no \"$3\""; fi
}

echo "--- a changed recipe gives a new entry, the same one none"
first=$(cached tiny "$(recipe_digest one)" make_recipe one)
again=$(cached tiny "$(recipe_digest one)" make_recipe one)
[ "$first" = "$again" ] && [ "$(makes)" = 1 ] && echo "ok: the same recipe: made once, $first" ||
  fail "the same recipe: made $(makes) times, entries $first and $again"
second=$(cached tiny "$(recipe_digest two)" make_recipe two)
[ "$second" != "$first" ] && [ "$(makes)" = 2 ] && echo "ok: a changed recipe: a new entry, $second" ||
  fail "a changed recipe: made $(makes) times, entries $first and $second"
holds "the new entry holds the new recipe" "$second" two
cache_entry tiny "$(recipe_digest two)" > /dev/null && echo "ok: a whole entry is found without making" ||
  fail "the whole entry is not found"

echo "--- an entry cut off midway is made anew"
rm -f "$work/makes.txt"
cut_off() { # the maker writes half, says so, and waits to be killed
  mkdir -p "$1/lib"
  printf 'ha' > "$1/lib/recipe.txt"
  echo written > "$work/half"
  sleep infinity
}
export -f cut_off
setsid bash -c 'source "$1"; cached tiny "$(recipe_digest three)" cut_off' bash "$here/scripts/cache.sh" &
maker=$!
wait_for_file "$work/half" || touch "$work/half-missing"
[ -f "$work/half-missing" ] && fail "the maker never started"
kill -9 -- "-$maker"
wait "$maker" 2> /dev/null
[ -d "$TVINSTALL_CACHE/tiny/$(recipe_digest three).part" ] || fail "the cut left no part: not cut midway"
cache_entry tiny "$(recipe_digest three)" > /dev/null && fail "a cut-off making is taken for a whole entry" ||
  echo "ok: a cut-off making leaves a part and no entry"
entry=$(cached tiny "$(recipe_digest three)" make_recipe three)
[ "$(makes)" = 1 ] && echo "ok: the next run makes it anew" || fail "after a cut: made $(makes) times"
holds "the entry made after the cut is whole" "$entry" three
leftovers=$(find "$TVINSTALL_CACHE/tiny" -name '*.part')
[ -z "$leftovers" ] && echo "ok: no part is left" || fail "parts left: $leftovers"

echo "--- a damaged entry is made anew, and the log says so"
rm -f "$work/makes.txt"
printf 'damaged\n' > "$entry/lib/recipe.txt"
entry=$(cached tiny "$(recipe_digest three)" make_recipe three 2> "$work/log.txt")
[ "$(makes)" = 1 ] && echo "ok: made anew" || fail "a damaged entry: made $(makes) times"
holds "the entry is whole again" "$entry" three
grep -q "tiny/$(recipe_digest three) is damaged" "$work/log.txt" && echo "ok: the log: $(head -1 "$work/log.txt")" ||
  fail "the log does not say that the entry was damaged: $(cat "$work/log.txt")"
rm "$entry/lib/recipe.txt"
entry=$(cached tiny "$(recipe_digest three)" make_recipe three 2> /dev/null)
holds "an entry with a file gone is made anew" "$entry" three

echo "--- holes that the file system turns into written zeros leave an entry whole"
rm -f "$work/makes.txt"
sparse() { # a disk image of 8 MiB with three bytes written
  mkdir -p "$1"
  truncate -s 8M "$1/disk.img"
  printf 'abc' | dd of="$1/disk.img" bs=1 seek=3000000 conv=notrunc status=none
  echo sparse >> "$work/makes.txt"
}
entry=$(cached disk "$(recipe_digest disk)" sparse)
cp --sparse=never "$entry/disk.img" "$work/dense.img" && cat "$work/dense.img" > "$entry/disk.img"
entry=$(cached disk "$(recipe_digest disk)" sparse 2> "$work/log.txt")
[ "$(makes)" = 1 ] && echo "ok: the same bytes, written out: not made anew" || fail "made anew: $(cat "$work/log.txt")"
printf 'abd' | dd of="$entry/disk.img" bs=1 seek=3000000 conv=notrunc status=none
cached disk "$(recipe_digest disk)" sparse > /dev/null 2>&1
[ "$(makes)" = 2 ] && echo "ok: one byte changed: made anew" || fail "a changed byte went unnoticed"

echo "--- a maker that fails leaves no entry"
fails() { mkdir -p "$1/lib" && false && touch "$1/lib/never"; }
entry=$(cached tiny "$(recipe_digest four)" fails 2> "$work/log.txt")
expect "a failing maker" 1 $?
[ -z "$entry" ] && ! cache_entry tiny "$(recipe_digest four)" > /dev/null && echo "ok: no entry after a failure" ||
  fail "a failing maker left an entry"
grep -q "failed" "$work/log.txt" || fail "the failure is not said: $(cat "$work/log.txt")"

echo "--- a new entry displaces all but one older entry of its name"
count=$(find "$TVINSTALL_CACHE/tiny" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$count" = 2 ] && echo "ok: 2 entries kept" || fail "$count entries kept: $(ls "$TVINSTALL_CACHE/tiny")"
finish
