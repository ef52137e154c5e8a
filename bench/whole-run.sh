#!/usr/bin/env bash
# A whole single-seat installation of edition Solan as an administrator waits for it: the
# release program built in $1 installs the application by the stand-in installer and a set
# of four database archives of $2/4 MiB each (1024: 256 MiB), unattended, from a new
# machine each round. Online through the update server on a line of 100 MB/s: the server
# and the program in a network namespace of their own whose loopback passes 800 Mbit/s
# (a token bucket; TLS, TCP and IP add about 0.3 % to the files' bytes there). nginx's own
# limit_rate would not do: it lets each answer's first second of bytes pass at once.
# Offline from a package folder on a file system of its own that reads at 100 MB/s (a
# loop device under the block I/O controller's read limit), its cache dropped before each
# round. Each against its floor: the package files' bytes at 100 MB/s, plus
# the installer's own time (from the run's log). Offline also the bytes read from the
# folder's device against the package files' bytes. Least of three rounds. Needs root.
set -euo pipefail
build="$(cd "$1" && pwd)"
size="${2:-1024}"
here="$(cd "$(dirname "$0")/.." && pwd)"
rate=100000000 # bytes per second, both ways
rounds=3
if [ "$(id -u)" -ne 0 ]; then
  echo "  whole runs: not measured (they need root for the loop device and the I/O limit)"
  exit 0
fi
work="$build/whole-run"
m="$work/machine"
share="$work/share"
mkdir -p "$work"
server="" loop="" group=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  mountpoint -q "$share" && umount "$share"
  [ -n "$loop" ] && losetup -d "$loop"
  [ -n "$group" ] && rmdir "$group" 2>/dev/null
  return 0
}
trap cleanup EXIT

# The set: four archives of about size/4 MiB each, made once per size. Each holds database
# files (a fifth of their size once packed) and as much of an image store (random bytes,
# which do not pack) as fills the archive: about 1.8 archive bytes unpack from each.
quarter=$((size / 4))
archives="$work/archives-$size"
prepare() {
  if [ ! -f "$archives/made" ]; then
    rm -rf "$archives" && mkdir -p "$archives/files"
    "$build/bench/inflate_bench" make "$archives/db.zip" "$quarter"
    for i in 1 2 3 4; do
      files="$archives/files/$i"
      mkdir -p "$files"
      unzip -q "$archives/db.zip" -d "$files"
      for f in "$files"/etg_part*.db; do mv "$f" "${f%.db}_$i.db"; done
      head -c $((quarter * 1024 * 1024 * 82 / 100)) /dev/urandom > "$files/bilder_$i.db"
      (cd "$files" && zip -q -r "$archives/big_$i.zip" .)
      rm -rf "$files"
    done
    rm -rf "$archives/files" "$archives/db.zip"
    touch "$archives/made"
  fi

  # The demo machine with this set as Solan's single seat, signed or digested as published.
  "$here/demo/make-demo-machine.sh" "$m" "$build" > /dev/null
  rm -f "$m/program/Packages/"*.zip
  cp "$archives"/big_*.zip "$m/program/Packages/"
  sed -i 's/^Solan=.*/Solan=big_1.zip;big_2.zip;big_3.zip;big_4.zip/' "$m/program/install.ini"
  "$here/demo/sign-package-set.sh" "$build" "$m/program"
  mkdir -p "$work/set" && rm -rf "$work/set/"*
  mv "$m/program/install.ini"* "$m/program/Packages" "$work/set/"
}
# Made once, outside the namespace of the online rounds (below).
[ "${3:-}" = --online ] || prepare
bytes=$(stat -c %s "$work/set/Packages/"big_*.zip "$work/set/Packages/nv_setup.exe" | awk '{ s += $1 } END { print s }')

# A new machine: no application, no databases, an empty temporary folder.
new_machine() {
  rm -rf "$m/programs" "$m/temp" "$m/data" && mkdir -p "$m/programs" "$m/temp" "$m/data"
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"ProgramFilesDir"="%s"\n' \
    "$m/programs" > "$m/registry.reg"
  sync
}
# One run: its wall time in seconds; the installer's time goes to $work/installer, the
# program's peak memory (KiB) to $work/peak. Arguments: the program and switches of its
# own, after what starts it ($runner).
runner=()
measure() {
  local start end
  new_machine
  start=$(date +%s.%N)
  (cd "$m/temp" && TVINSTALL_REGISTRY="$m/registry.reg" TMP="$m/temp" TEMP="$m/temp" \
    "${runner[@]}" /usr/bin/time -f %M -o "$work/peak" \
    "$@" /PACKAGE=1 /TYPE=SINGLE /EDITION=Solan /VERYSILENT > "$work/out.txt" 2>&1) || {
    echo "the run failed: $m/temp/tvinstall.log" >&2
    exit 1
  }
  end=$(date +%s.%N)
  [ -s "$m/programs/Norvano 6/System/db/bilder_4.db" ] || { echo "the set did not land" >&2; exit 1; }
  cp "$m/temp/tvinstall.log" "$work/last-run.log"
  # The installer's time: from its start line to its end line in the log.
  awk '/Installationsprogramm: / { s = $2 } /Das Installationsprogramm endete/ { e = $2 }
    function t(x, p) { split(x, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    END { printf "%.3f", t(e) - t(s) }' "$m/temp/tvinstall.log" > "$work/installer"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
least() { printf '%s\n' "$@" | sort -n | head -1; }
most() { printf '%s\n' "$@" | sort -n | tail -1; }
report() { # WHAT OURS INSTALLER PEAK-KIB [EXTRA]
  awk -v what="$1" -v ours="$2" -v installer="$3" -v peak="$4" -v bytes="$bytes" -v rate="$rate" -v extra="${5:-}" 'BEGIN {
    floor = bytes / rate + installer
    printf "whole run %s at 100 MB/s: ours %.2f s, floor %.2f s: %.2fx the floor%s\n", what, ours, floor, ours / floor, extra
    printf "  peak memory %.1f MiB\n", peak / 1024 }'
}

# Online: the set on the update server, in a namespace of its own with the program.
online_rounds() {
  ip link set lo up
  tc qdisc add dev lo root tbf rate 800mbit burst 1mbit latency 100ms
  rm -f "$work/server.env"
  "$build/tests/demo_server" "$work/served" "$work/server.env" > /dev/null &
  server=$!
  for _ in $(seq 1 1200); do [ -s "$work/server.env" ] && break; sleep 0.1; done
  [ -s "$work/server.env" ] || { echo "the update server did not start" >&2; exit 1; }
  # shellcheck disable=SC1091
  source "$work/server.env"
  local times=() installers=() peaks=()
  for _ in $(seq $rounds); do
    times+=("$(measure "$m/program/tvinstall")")
    installers+=("$(cat "$work/installer")")
    peaks+=("$(cat "$work/peak")")
  done
  report online "$(least "${times[@]}")" "$(least "${installers[@]}")" "$(most "${peaks[@]}")"
  mv "$work/last-run.log" "$work/online.log"
}
if [ "${3:-}" = --online ]; then
  online_rounds
  exit 0
fi
mkdir -p "$work/served" && rm -rf "$work/served/"*
cp "$work/set/install.ini"* "$work/set/Packages/"* "$work/served/"
unshare --net "$0" "$build" "$size" --online

# Offline: the set on an ext4 file system of its own (a loop device), read through the
# block I/O controller's limit of 100 MB/s by the program's process group.
truncate -s 0 "$work/share.img"
truncate -s $(((bytes / 1048576 + 256) * 1048576)) "$work/share.img"
mkfs.ext4 -q -F "$work/share.img"
loop=$(losetup -f --show "$work/share.img")
mkdir -p "$share"
mount "$loop" "$share"
cp -r "$work/set/." "$share/"
device=$(lsblk -dno MAJ:MIN "$loop" | tr -d ' ')
if [ -f /sys/fs/cgroup/cgroup.controllers ]; then # one hierarchy
  grep -qw io /sys/fs/cgroup/cgroup.subtree_control || echo +io > /sys/fs/cgroup/cgroup.subtree_control
  group=/sys/fs/cgroup/tv-whole-run
  mkdir -p "$group"
  echo "$device rbps=$rate" > "$group/io.max"
else
  group=/sys/fs/cgroup/blkio/tv-whole-run
  mkdir -p "$group"
  echo "$device $rate" > "$group/blkio.throttle.read_bps_device"
fi
# Starts the program in the limited group.
limited() { echo $BASHPID > "$group/cgroup.procs" && exec "$@"; }
sectors_read() { awk '{ print $3 }' "/sys/block/$(basename "$loop")/stat"; }
times=() installers=() reads=() peaks=()
runner=(limited)
for _ in $(seq $rounds); do
  sync && echo 3 > /proc/sys/vm/drop_caches
  before=$(sectors_read)
  times+=("$(measure "$m/program/tvinstall" "/SOURCE=$share")")
  installers+=("$(cat "$work/installer")")
  peaks+=("$(cat "$work/peak")")
  reads+=("$((($(sectors_read) - before) * 512))")
done
read_bytes=$(least "${reads[@]}")
mv "$work/last-run.log" "$work/offline.log"
report "from the folder" "$(least "${times[@]}")" "$(least "${installers[@]}")" "$(most "${peaks[@]}")" \
  "$(awk -v r="$read_bytes" -v b="$bytes" 'BEGIN { printf ", read %.2fx the archives'"'"' bytes", r / b }')"
