#!/usr/bin/env bash
# An offline set on another volume than the temporary folder (a share, a stick) is read
# once: each archive is copied into the temporary folder while its digest runs and
# unpacked from that copy, a single seat's too, whose installer runs in between. The real
# program built in $1 runs unattended from a set on a file system of its own (a tmpfs in a
# private mount namespace, so root); every read it makes is traced, and the bytes read
# from each archive in the set are counted.
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tests/e2e/checks.sh
source "$(dirname "$0")/checks.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the set's own file system is mounted in a private namespace, which needs root"
  exit 77 # ctest's skip code for this test
fi
root="$build/e2e-read-once"
rm -rf "$root"
mkdir -p "$root"
own_lock_folder "$root/lock"
m="$root/machine"
"$here/demo/make-demo-machine.sh" "$m" "$build" >/dev/null
mkdir -p "$m/set" "$m/share"
mv "$m/program/install.ini"* "$m/program/Packages" "$m/set/"

# The set is copied onto a tmpfs mounted over $m/share, and each run (the database files of
# package 3, then a single seat, whose installer runs between the copies and their
# unpacking) runs under strace (-y: each read names its file). The mount ends with the
# namespace.
unshare --mount --propagation private bash -c '
  set -euo pipefail
  mount -t tmpfs -o size=512m tmpfs "$1/share"
  cp -r "$1/set/." "$1/share/"
  [ "$(stat -c %d "$1/share")" != "$(stat -c %d "$1/temp")" ] || { echo "the share and the temporary folder lie on one volume"; exit 1; }
  cd "$1/temp"
  run() { # TAG SWITCHES...
    local tag="$1" status=0
    shift
    # LeakSanitizer cannot run under a tracer; the sanitizer build checks for leaks elsewhere.
    env -u DISPLAY -u WAYLAND_DISPLAY TVINSTALL_REGISTRY="$m/registry.reg" TMP="$m/temp" TEMP="$m/temp" \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      timeout 300 strace -f -qq -s 0 -y -e trace=read,pread64,readv,preadv -e status=successful -o "$m/reads-$tag.txt" \
      "$m/program/tvinstall" "$@" "/SOURCE=$m/share" /VERYSILENT > "$m/out-$tag.txt" 2>&1 || status=$?
    echo "$status" > "$m/status-$tag.txt"
    cp "$m/temp/tvinstall.log" "$m/log-$tag.txt"
  }
  m="$1"
  run databases /PACKAGE=3 /EDITION=Solan "/DIR=$m/data/Solan"
  run single /PACKAGE=1 /TYPE=SINGLE /EDITION=Solan
' bash "$m"

# Each archive the edition's list names: its bytes read from the share, against its size.
archives=$(tr -d '\r' < "$m/set/install.ini" | sed -n 's/^Solan=//p' | head -1 | tr ';' ' ')
[ -n "$archives" ] || fail "the set lists no archive for Solan"
for run in "databases|$m/data/Solan" "single|$m/programs/Norvano 6/System/db"; do
  tag="${run%%|*}" data="${run#*|}"
  status=$(cat "$m/status-$tag.txt")
  [ "$status" = 0 ] || { cat "$m/out-$tag.txt"; fail "$tag: the run from the share ended with exit code $status"; continue; }
  grep -qF "Kopie " "$m/log-$tag.txt" || fail "$tag: the log names no copy"
  for name in $archives; do
    size=$(stat -c %s "$m/set/Packages/$name")
    read_bytes=$(awk -v file="$m/share/Packages/$name" '
      index($0, "<" file ">") { n = split($0, parts, "= "); total += parts[n] + 0 }
      END { print total + 0 }' "$m/reads-$tag.txt")
    if [ "$read_bytes" = "$size" ]; then
      echo "ok: $tag: $name: $read_bytes bytes read from the share, its size: once"
    else
      fail "$tag: $name: $read_bytes bytes read from the share for a file of $size bytes"
    fi
    for entry in $(unzip -Z1 "$m/set/Packages/$name" | grep -v '/$'); do
      [ -s "$data/$(basename "$entry")" ] || fail "$tag: $name: $entry not unpacked"
    done
  done
done
left=$(find "$m/temp" -name '*.zip*')
[ -z "$left" ] || fail "copies left in the temporary folder: $left"
[ "$failures" -eq 0 ]
echo "read once: passed"
