#!/usr/bin/env bash
# Power cuts: the Linux program built in $1 runs unattended inside the emulated PC of
# scripts/win32-vm.sh and writes onto a disk of the PC's own (ext4 as mke2fs makes it by
# default, attached without this machine's cache). The PC's kernel writes nothing back by
# itself meanwhile, so only what the program flushed is on that disk when the emulator is
# killed at a chosen moment, as if the power went. The next boot repairs the file system
# (e2fsck -p) and checks: every file the run writes is the archive's bytes or absent, a
# replaced one its old or its new bytes, live files unchanged, and all files whole after a
# run that had reported success; then the same command again, which must say that the
# run before did not end, complete, exit 0 and leave no temporary. Then it cuts the next
# moment. Each moment's findings go to build/power-cut/report.txt.
#
#   tests/e2e/power-cut-test.sh BUILD [SCENARIO:MOMENT...]
#
# SCENARIO: single (a single seat, its databases into an empty folder, a large nv.db
# first), update (a data update that replaces existing files) or live (databases onto a
# folder whose nv.db is live). MOMENT, for the scenario's first file written: big (its
# temporary half written), flush (its data all written: the flush of the archive's files is
# next), aside (the file it replaces moved to its backup name, its own name not yet given),
# half (at least half the scenario's names given), names (its name given), end (the run has
# reported its end). Without moments, the test command's ten.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
state="$here/build/power-cut" # inside the project's folder: the PC sees it at the same path
# Laid out here, made into the PC's disk and mounted inside at this same path, so that the
# paths the demo machine's files name hold there.
disk="$state/disk"
m="$disk/machine"
reference="$disk/reference"
# shellcheck source=tests/e2e/checks.sh
source "$here/tests/e2e/checks.sh"

test_moments=(single:big single:flush single:names single:end update:flush update:aside update:half update:end
  live:names live:end)

host() {
  local build
  build="$(cd "$1" && pwd)"
  shift
  local moments=("$@")
  [ ${#moments[@]} -gt 0 ] || moments=("${test_moments[@]}")
  rm -rf "$state"
  mkdir -p "$reference/single" "$reference/old" "$reference/new" "$reference/live"
  "$here/demo/make-demo-machine.sh" "$m" "$build" > /dev/null
  local packages="$m/program/Packages"
  # A single seat's databases in two archives, each with a large file first: nv.db and
  # nv_sec.db, then nv_img.db and nv_ebay.db.
  unzip -q "$packages/db_base.zip" -d "$reference/single"
  unzip -q "$packages/db_images.zip" -d "$reference/single"
  head -c $((64 << 20)) /dev/urandom > "$reference/single/nv.db"
  head -c $((16 << 20)) /dev/urandom > "$reference/single/nv_img.db"
  rm "$packages/db_base.zip" "$packages/db_images.zip"
  (cd "$reference/single" && zip -q -0 "$packages/db_base.zip" nv.db nv_sec.db &&
    zip -q -0 "$packages/db_images.zip" nv_img.db nv_ebay.db)
  # A data update of twelve files that replaces older ones.
  for i in $(seq -w 1 12); do
    head -c $((4 << 20)) /dev/urandom > "$reference/new/etg_$i.db"
    echo "old $i" > "$reference/old/etg_$i.db"
  done
  (cd "$reference/new" && zip -q -0 "$packages/upd_many.zip" ./*.db)
  head -c $((1 << 20)) /dev/urandom > "$reference/live/nv.db"
  cat > "$m/program/install.ini" << 'INI'
[DBFileListSingle]
Solan=db_base.zip;db_images.zip
[DBFileListClient]
Solan=db_base.zip;db_images.zip
[UpdFileList]
Solan=upd_many.zip
[UpdFileDescr]
Solan=Ersatzteile
INI
  "$here/demo/sign-package-set.sh" "$build" "$m/program"
  cp "$m/registry.reg" "$reference/registry.reg"
  mke2fs -q -t ext4 -d "$disk" "$state/disk.img" 1G
  find "$disk" -mindepth 1 -delete # the PC mounts its disk here

  : > "$state/report.txt"
  : > "$state/failures.txt"
  rm -f "$state/pending"
  local boot=0 moment named
  # Each boot checks the moment cut before (none on the first) and cuts the next (none on the last).
  for moment in "${moments[@]}" ""; do
    boot=$((boot + 1))
    echo "--- boot $boot: ${moment:-the last check}"
    named=$(wc -l < "$state/failures.txt")
    # A boot that fails without naming a failure (no start, no end in time) is one itself.
    TV_VM_DISK="$state/disk.img" TV_VM_LIMIT=1800 TV_VM_WINE=no \
      "$here/scripts/win32-vm.sh" run "$here/tests/e2e/power-cut-test.sh" --guest "$moment" > "$state/boot-$boot.txt" 2>&1 ||
      [ "$(wc -l < "$state/failures.txt")" -gt "$named" ] ||
      echo "boot $boot (${moment:-the last check}): $(tail -3 "$state/boot-$boot.txt" | tr -d '\r')" >> "$state/failures.txt"
    grep -E '^(ok|FAILED|cut|after)' "$state/boot-$boot.txt" | tr -d '\r' || true
  done
  echo "--- what each cut left"
  cat "$state/report.txt"
  while IFS= read -r line; do fail "$line"; done < "$state/failures.txt"
  finish
}

# Inside the PC.

report() { echo "$*" >> "$state/report.txt"; }

# scenario_of SCENARIO: the command, the target folder, the first file the run writes, the
# files it writes, in the globals command, target, first and written.
scenario_of() {
  case "$1" in
    single)
      command=(/PACKAGE=1 /TYPE=SINGLE /EDITION=Solan /VERYSILENT)
      target="$m/programs/Norvano 6/System/db" first=nv.db written=(nv.db nv_sec.db nv_img.db nv_ebay.db)
      ;;
    update)
      command=(/PACKAGE=4 /EDITION=Solan "/DIR=$m/data/upd" /VERYSILENT)
      target="$m/data/upd" first=etg_01.db written=()
      for file in "$reference/new"/*.db; do written+=("$(basename "$file")"); done
      ;;
    live)
      command=(/PACKAGE=3 /EDITION=Solan "/DIR=$m/data/live" /VERYSILENT)
      target="$m/data/live" first=nv_sec.db written=(nv_sec.db nv_img.db nv_ebay.db)
      ;;
    *)
      echo "power-cut-test: no scenario \"$1\""
      exit 2
      ;;
  esac
}

# The machine as each scenario starts: nothing installed, the update's old files, the live nv.db.
prepare() {
  rm -rf "$m/programs" "$m/temp" "$m/data"
  mkdir -p "$m/programs" "$m/temp" "$m/data/live"
  cp "$reference/registry.reg" "$m/registry.reg"
  cp -r "$reference/old" "$m/data/upd"
  cp "$reference/live/nv.db" "$m/data/live/"
}

start_program() { # starts the scenario's command; its process in $pid
  (cd "$m/temp" && exec env -u DISPLAY -u WAYLAND_DISPLAY TVINSTALL_REGISTRY="$m/registry.reg" TMP="$m/temp" \
    TEMP="$m/temp" "$m/program/tvinstall" "${command[@]}" > /tmp/out.txt 2>&1) &
  pid=$!
}
run_program() { # runs the scenario's command to its end; prints the exit code
  local status=0 pid
  start_program
  wait "$pid" || status=$?
  echo "$status"
}

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
inode_of() { stat -c %i "$1" 2>/dev/null || echo 0; }

# Waits until the moment comes for the run of process PID; false if the run ended first.
# Perl's stat and sleep instead of a program started per look: under emulation the looks
# then come every few milliseconds, quick enough for the short moments.
await_moment() { # moment, pid, the first file's inode before the run
  case "$1" in big | flush | aside | half | names | end) ;; *)
    echo "power-cut-test: no moment \"$1\""
    exit 2
    ;;
  esac
  perl -e '
    my ($moment, $pid, $before, $file, $full, $journal, @written) = @ARGV;
    my $temporary = "$file.tvnew";
    sub running { open(my $f, "<", "/proc/$pid/stat") or return 0; return (split / /, <$f>)[2] ne "Z"; }
    # Names given in the swap: its journal there, the temporary gone, the name there.
    sub named { return 0 unless -e $journal; return scalar grep { !-e "$_.tvnew" && -e $_ } @written; }
    # The moment holds until the power goes: the program is stopped where it stands, so
    # that the steps it would take while the cut is on its way are never taken.
    sub cut { kill "STOP", $pid; exit 0; }
    while (running()) {
      my $size = (stat $temporary)[7] // 0;
      my $inode = (stat $file)[1] // 0;
      cut() if $moment eq "big" && $size >= $full / 2;
      cut() if $moment eq "flush" && $size >= $full;
      cut() if $moment eq "aside" && -e "$file.tvold" && !-e $file;
      cut() if $moment eq "half" && named() >= @written / 2;
      cut() if $moment eq "names" && $inode != $before;
      select(undef, undef, undef, 0.003);
    }
    exit 1;' "$1" "$2" "$3" "$target/$first" "$(size_of "$(source_of "$first")")" "$target/tvinstall-satz.tvnew" \
    "${written[@]/#/$target/}"
}

source_of() { # the archive's bytes of a written file
  case "$scenario" in
    update) echo "$reference/new/$1" ;;
    *) echo "$reference/single/$1" ;;
  esac
}

# Runs the scenario and has the power cut at the moment; never returns.
cut() {
  scenario="${1%%:*}"
  local moment="${1#*:}"
  scenario_of "$scenario"
  prepare
  local before
  before=$(inode_of "$target/$first")
  sync # the scenario's start is on the disk; from here on only the program flushes
  local pid reported="-"
  start_program
  if ! await_moment "$moment" "$pid" "$before"; then
    reported=0
    wait "$pid" || reported=$?
  fi
  echo "cut: $1, the run's exit code ${reported/-/not yet reported}"
  # For the next boot, in the project's folder (flushed alone: a sync would flush the PC's disk).
  printf '%s %s\n' "$1" "$reported" > "$state/pending"
  sync "$state/pending"
  echo "tv-vm: power cut" > /dev/console
  sleep 600
}

# What a cut left of one written file: whole, old, absent (the old file aside, a temporary)
# or broken.
state_of() { # file name
  local file="$target/$1"
  if [ -e "$file" ]; then
    if cmp -s "$file" "$(source_of "$1")"; then echo whole
    elif [ "$scenario" = update ] && cmp -s "$file" "$reference/old/$1"; then echo old
    else echo "BROKEN ($(size_of "$file") bytes)"
    fi
  elif [ -e "$file.tvold" ] && [ "$scenario" = update ] && cmp -s "$file.tvold" "$reference/old/$1"; then
    echo "absent, the old file aside"
  elif [ -e "$file.tvold" ]; then echo "BROKEN backup ($(size_of "$file.tvold") bytes)"
  elif [ -e "$file.tvnew" ]; then echo "absent, temporary of $(size_of "$file.tvnew") bytes"
  else echo absent
  fi
}

# True when the scenario has a live nv.db and it is unchanged; a changed one is a failure.
live_kept() { # what
  [ "$scenario" = live ] || return 1
  cmp -s "$target/nv.db" "$reference/live/nv.db" && return 0
  fail "$1: the live nv.db changed"
  return 1
}

after_cut() { # scenario:moment, the exit code the run had reported or -
  scenario="${1%%:*}"
  local what="cut at $1" reported="$2" name found states=() all_whole=1
  scenario_of "$scenario"
  for name in "${written[@]}"; do
    found=$(state_of "$name")
    states+=("$name $found")
    case "$found" in
      whole) ;;
      old | absent*) all_whole=0 ;;
      *) fail "$what: $name is $found" ;;
    esac
  done
  # A run that reported its end has its log's end line on the disk; one whose end came
  # before the cut, though not yet reported, may have it too: then it had ended. Either
  # report of success promises every file whole.
  local ended=no rerun noted=no
  grep -qF "Ende: Exit-Code" "$m/temp/tvinstall.log" 2>/dev/null && ended=yes
  [ "$reported" != "-" ] && [ "$ended" = no ] && fail "$what: the log lacks the end line of the run"
  if [ "$reported" = 0 ] || grep -qF "Ende: Exit-Code 0 " "$m/temp/tvinstall.log" 2>/dev/null; then
    [ "$all_whole" = 1 ] || fail "$what: the run had reported success, but not every file is whole"
  fi
  local line
  line=$(printf '%s, ' "${states[@]}")
  line="$what (exit code ${reported/-/not reported}): ${line%, }"
  live_kept "$what" && line+=", live nv.db unchanged"

  rerun=$(run_program)
  expect "$what: the same command again" 0 "$rerun"
  grep -qF "Der vorige Lauf auf diesem Rechner wurde nicht beendet" "$m/temp/tvinstall.log" && noted=yes
  [ "$ended" = no ] && [ "$noted" = no ] && fail "$what: the run after did not say that the one before did not end"
  [ "$ended" = yes ] && [ "$noted" = yes ] && fail "$what: the run after said that one that had ended did not"
  for name in "${written[@]}"; do
    found=$(state_of "$name")
    [ "$found" = whole ] || fail "$what: after the run again, $name is $found"
  done
  live_kept "$what, after the run again" || true
  local left
  left=$(find "$m" -name '*.tvnew' -o -name '*.tvold' | head -3)
  [ -z "$left" ] || fail "$what: temporaries or backups left after the run again: $left"
  report "$line; the log's end line: $ended; e2fsck: $fsck; the run again: exit $rerun, noted the unfinished run: $noted"
}

guest() {
  local next="${1:-}" fsck_code=0
  # The program's lock folder, which a booted system makes in its /run (here a bare tmpfs).
  mkdir -p /run/lock
  # The kernel writes back nothing of its own accord: what is on the disk at a cut is
  # what the program (or a sync here) flushed.
  sysctl -q -w vm.dirty_writeback_centisecs=0 vm.dirty_expire_centisecs=360000 \
    vm.dirty_background_ratio=90 vm.dirty_ratio=95
  e2fsck -p /dev/vdb > /tmp/fsck.txt 2>&1 || fsck_code=$?
  case "$fsck_code" in
    0) fsck="clean" ;;
    1) fsck="repaired" ;;
    *) fsck="exit $fsck_code" && fail "e2fsck -p: exit $fsck_code: $(tail -3 /tmp/fsck.txt)" ;;
  esac
  mount -t ext4 /dev/vdb "$disk" || { fail "the PC's disk could not be mounted"; finish; }
  if [ -s "$state/pending" ]; then
    # shellcheck disable=SC2046
    after_cut $(cat "$state/pending")
    rm -f "$state/pending"
  fi
  if [ -n "$next" ]; then
    cut "$next"
  fi
  sync
  umount "$disk"
  finish
}

main() {
  if [ "${1:-}" = --guest ]; then
    shift
    # Failures outlive a boot that is cut in the project's folder: the host names them.
    fail() {
      echo "FAILED: $*"
      echo "$*" >> "$state/failures.txt"
      failures=$((failures + 1))
    }
    guest "$@"
  else
    [ $# -ge 1 ] || { echo "usage: $0 BUILD [SCENARIO:MOMENT...]"; exit 2; }
    host "$@"
  fi
}
main "$@"; exit # read whole before it runs (one line): editing the script meanwhile is safe
