#!/usr/bin/env bash
# An emulated 64-bit PC with Debian and Wine, 32-bit and 64-bit: there the shipped 32-bit
# Windows program runs as on 64-bit Windows. This machine's kernel runs no 32-bit code at
# all, so the PC is emulated in full (qemu-system-x86_64 without KVM).
#
#   scripts/win32-vm.sh build            makes the PC once per recipe, in the machine's cache
#   scripts/win32-vm.sh run SCRIPT [ARG...]
#                                        boots it (making it first where needed) and runs
#                                        SCRIPT with bash as root; exits with its exit code
#
# The project's folder is shared with the PC at the same path, so SCRIPT and what it
# reads and writes there have the same names inside. The PC's own disk is a snapshot:
# nothing written to it outlives the run. Its loopback ports named in TV_VM_FORWARD
# (blank-separated) lead to the same ports on this machine's loopback, so test servers
# started here answer at 127.0.0.1 inside as well. A run that exceeds TV_VM_LIMIT seconds
# (default 2400: a busy machine may take many times a quiet one's few minutes) is stopped.
#
# TV_VM_WINE=no spares a job that runs no Windows program the start of Wine's server.
# TV_VM_DISK names a raw disk image the PC gets as its second disk (/dev/vdb), written
# through without this machine's cache, so that it holds exactly what the PC's kernel has
# submitted. A job that prints "tv-vm: power cut" on the PC's console has the PC stopped at
# once (SIGKILL of the emulator, as if its power went); the run then counts as done.
#
# Bookworm, as this machine: its kernel runs 32-bit code by default, its Wine (8.0) is the
# classic pair of wine64 and wine32, and its packages only receive fixes.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
suite=bookworm
# The Linux build of the program runs there too (the power-cut test): its libraries.
packages=(linux-image-amd64 kmod iproute2 procps socat e2fsprogs libqt6widgets6 libssl3 zlib1g libisal2)
wine_packages=(wine wine64 wine32:i386)

# The PC's first process, on its disk: mounts what Linux needs and the project's folder,
# then hands over to this script's guest part there, so that part changes without a new
# disk. Programs do not run from the share: Wine maps every .exe into memory, and pages
# mapped from it read as zeros (with or without 9p's mmap cache); jobs copy them first.
read -r -d '' guest_init <<'INIT' || true
#!/bin/bash
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
share=$(sed -n 's/.*tv\.share=\([^ ]*\).*/\1/p' /proc/cmdline)
mkdir -p "$share"
if modprobe 9pnet_virtio && modprobe 9p &&
  mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=mmap project "$share"; then
  exec bash "$share/scripts/win32-vm.sh" guest
fi
echo "tv-vm: the project's folder could not be mounted at $share"
echo o > /proc/sysrq-trigger
INIT

# Run once when the disk is made: Wine's prefix takes minutes under emulation.
read -r -d '' guest_prepare <<'PREPARE' || true
wine wineboot -i
wineserver -w
ls -d "$HOME/.wine/drive_c/Program Files (x86)" "$HOME/.wine/drive_c/windows/syswow64" >/dev/null
PREPARE

# The PC boots through an initial RAM disk of its own: Debian's, unpacked and run with its
# device manager, takes about 20 s of every boot under emulation, this one a few seconds.
# It loads the drivers of the root disk, of the project's share and of the network, mounts
# the disk and hands over to the disk's own first process.
read -r -d '' boot_init <<'INIT' || true
#!/bin/busybox sh
bb=/bin/busybox
$bb mount -t proc proc /proc
$bb mount -t devtmpfs dev /dev
for module in $($bb cat /modules/order); do
  $bb insmod "/modules/$module.ko" || echo "tv-boot: the driver $module did not load"
done
root=/dev/vda init=/sbin/init
for arg in $($bb cat /proc/cmdline); do
  case "$arg" in
    root=*) root="${arg#root=}" ;;
    init=*) init="${arg#init=}" ;;
  esac
done
tries=0
while [ ! -b "$root" ] && [ "$tries" -lt 300 ]; do
  $bb sleep 0.1
  tries=$((tries + 1))
done
if ! $bb mount -t ext4 -o rw "$root" /root; then
  echo "tv-boot: $root could not be mounted"
  echo o > /proc/sysrq-trigger
  $bb sleep 10
fi
$bb umount /dev /proc
exec $bb switch_root /root "$init"
INIT
# The drivers of the root disk, the share and the network, each after what it needs.
boot_modules=(virtio virtio_ring virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci virtio_blk crc16 mbcache jbd2
  crc32c_generic ext4 netfs fscache 9pnet 9pnet_virtio 9p failover net_failover virtio_net)

# make_boot_disk PC FOLDER: the initial RAM disk for the PC in folder PC, with the drivers
# of its kernel taken from its disk.
make_boot_disk() {
  local pc="$1" part="$2" tree="$2/tree" modules version module path
  modules=$(debugfs -R "ls -p /usr/lib/modules" "$pc/disk.img" 2> /dev/null | awk -F/ '$6 ~ /^[0-9]/ { print $6 }')
  [ "$(wc -w <<< "$modules")" = 1 ] || { echo "win32-vm: not one kernel's drivers on the PC's disk: $modules"; return 1; }
  version="/usr/lib/modules/$modules"
  mkdir -p "$tree/bin" "$tree/modules" "$tree/proc" "$tree/dev" "$tree/root"
  cp /bin/busybox "$tree/bin/busybox"
  debugfs -R "dump $version/modules.dep $part/modules.dep" "$pc/disk.img" 2> /dev/null
  for module in "${boot_modules[@]}"; do
    path=$(grep -o "^[^:]*/$module\.ko" "$part/modules.dep") || { echo "win32-vm: no driver $module"; return 1; }
    debugfs -R "dump $version/$path $tree/modules/$module.ko" "$pc/disk.img" 2> /dev/null
    [ -s "$tree/modules/$module.ko" ] || { echo "win32-vm: the driver $module could not be read"; return 1; }
  done
  printf '%s\n' "${boot_modules[@]}" > "$tree/modules/order"
  printf '%s\n' "$boot_init" > "$tree/init"
  chmod 755 "$tree/init"
  (cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) > "$part/initrd.img"
  rm -rf "$tree" "$part/modules.dep"
}

# The guest part, inside the PC: the network with the forwarded ports, one Wine server for
# the whole job (each start of one costs seconds under emulation), the job with its
# output on the console, its exit code, and the power off.
guest() {
  set +eu +o pipefail # whatever fails, the PC powers off with an exit code
  echo 4 > /proc/sys/kernel/printk # the kernel's warnings and errors only, as a quiet boot
  echo "tv-vm: up"
  export WINEDEBUG=-all
  hostname tvvm
  local job forward arg code dev wine=yes
  for arg in $(cat /proc/cmdline); do
    case "$arg" in
      tv.job=*) job="${arg#tv.job=}" ;;
      tv.forward=*) forward="${arg#tv.forward=}" ;;
      tv.wine=no) wine=no ;;
    esac
  done
  ip link set lo up
  for dev in /sys/class/net/*; do
    [ "$(basename "$dev")" = lo ] && continue
    ip link set "$(basename "$dev")" up
    ip addr add 10.0.2.15/24 dev "$(basename "$dev")"
    ip route add default via 10.0.2.2
    break
  done
  for port in ${forward//,/ }; do
    socat "TCP-LISTEN:$port,bind=127.0.0.1,fork,reuseaddr" "TCP:10.0.2.2:$port" &
  done
  [ "$wine" = yes ] && [ -d "$HOME/.wine" ] && wineserver -p
  # Into a file, not a pipe: Wine's own processes outlive the job holding its output
  # open, and a terminal would receive Wine's cursor codes.
  : > /run/job.out
  tail -f /run/job.out &
  local tailer=$!
  code=0
  bash "$job" > /run/job.out 2>&1 || code=$?
  sleep 0.5
  kill "$tailer"
  wineserver -k 2>/dev/null || true
  echo "tv-vm: exit code $code"
  cd /
  sync
  umount "$root" 2>/dev/null || true
  mount -o remount,ro / 2>/dev/null || true
  echo o > /proc/sysrq-trigger
  sleep 10
}

# shellcheck source=scripts/cache.sh
source scripts/cache.sh
# The PC is made once per recipe into the machine's cache (scripts/cache.sh); a run's own
# files (its job, the console) stay in the project's folder, which the PC shares.
machines="$root/build/win32-vm"
mkdir -p "$machines"

# watch_console FILE PIDFILE: copies the PC's console to FILE, and to the terminal from
# its job's start on (the kernel's lines of its boot stay in FILE); kills the emulator named
# in PIDFILE the moment its job asks for a power cut.
watch_console() {
  local line up=no
  while IFS= read -r line; do
    printf '%s\n' "$line" >> "$1"
    [[ "$line" == "tv-vm: up"* ]] && up=yes
    [ "$up" = yes ] && printf '%s\n' "$line"
    if [[ "$line" == "tv-vm: power cut"* ]]; then kill -9 "$(cat "$2")" 2>/dev/null || true; fi
  done
  return 0
}

# boot_watchdog CONSOLE JOB: stops the emulator of JOB when its PC hangs in its boot: no
# job started yet, and the console silent for three minutes or the boot ten minutes long.
# The kernel tells its boot on the console line by line, seconds apart even under a busy
# emulation; a hung boot (seen once in dozens) falls silent. Another PC booted beside it
# (another job) is left alone.
boot_watchdog() {
  local console="$1" job="$2" started
  started=$(date +%s)
  while ! grep -q '^tv-vm: up' "$console"; do
    if [ $(($(date +%s) - $(stat -c %Y "$console"))) -ge 180 ] || [ $(($(date +%s) - started)) -ge 600 ]; then
      pkill -f -- "tv.job=$job "
      return 0
    fi
    sleep 5
  done
}

# boot PC DISK_MODE JOB: boots the PC in folder PC; prints its console; fails unless the
# job ended with exit code 0. DISK_MODE: on (a snapshot) or off (written). The console and
# the emulator's process number go to files named after the job (JOB less .sh, then
# .console.txt and .qemu.pid): PCs of different jobs run side by side.
boot() {
  local pc="$1" snapshot="$2" job="$3" limit="${TV_VM_LIMIT:-2400}"
  # Not quiet: the boot's kernel lines show that it goes on (the guest quietens the kernel
  # before its job, whose lines they would cut into). Without the kernel's defences against
  # speculative execution, which a PC that runs only the tests' own programs does not
  # need: their page-table switch at every system call flushes the emulated processor's
  # whole address cache. The 32-bit suites took 277 instead of 387 processor-seconds.
  local append="root=/dev/vda rw console=ttyS0 panic=1 mitigations=off init=/sbin/tv-init tv.job=$job tv.share=$root"
  local forward="${TV_VM_FORWARD:-}"
  [ -n "$forward" ] && append+=" tv.forward=${forward// /,}"
  [ "${TV_VM_WINE:-yes}" = no ] && append+=" tv.wine=no"
  # One processor: the test command keeps the machine's two busy, and a second emulated one
  # then spins in the guest while its partner waits for the host (785 instead of 344
  # processor-seconds for the 32-bit suite beside the sanitizers' run; alone, one takes
  # 282 s of processors and 308 s, two 344 s and 296 s).
  local args=(-nodefaults -display none -serial stdio -no-reboot
    -accel tcg,tb-size=256 -cpu Haswell-v4 -smp 1 -m 2048
    -kernel "$pc/vmlinuz" -initrd "${boot_disk:-$pc}/initrd.img"
    -drive "file=$pc/disk.img,if=virtio,format=raw,snapshot=$snapshot"
    -netdev user,id=net0 -device virtio-net-pci,netdev=net0
    -virtfs "local,path=$root,mount_tag=project,security_model=none")
  [ -n "${TV_VM_DISK:-}" ] && args+=(-drive "file=$TV_VM_DISK,if=virtio,format=raw,cache=none")
  local console="${job%.sh}.console.txt" pidfile="${job%.sh}.qemu.pid" status attempt
  for attempt in 1 2; do
    : > "$console"
    # A PC hung in its boot is stopped and started once more.
    boot_watchdog "$console" "$job" > /dev/null 2>&1 &
    local watchdog=$!
    set +e
    rm -f "$pidfile"
    timeout -k 10 "$limit" qemu-system-x86_64 "${args[@]}" -pidfile "$pidfile" -append "$append" < /dev/null 2>&1 |
      grep --line-buffered -v "TCG doesn't support requested feature" | watch_console "$console" "$pidfile"
    status=${PIPESTATUS[0]}
    set -e
    kill "$watchdog" 2>/dev/null || true
    grep -q '^tv-vm: up' "$console" && break
    echo "win32-vm: the emulated PC did not start its job (attempt $attempt); its console's last lines:"
    tail -n 5 "$console"
  done
  if grep -q '^tv-vm: power cut' "$console"; then
    echo "win32-vm: the PC's power was cut at its job's request"
    return 0
  fi
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "win32-vm: the emulated PC did not finish within $limit s and was stopped"
    return 1
  fi
  local code
  code=$(sed -n 's/^tv-vm: exit code \([0-9]*\).*/\1/p' "$console" | tail -1)
  [ -n "$code" ] || { echo "win32-vm: the emulated PC ended without its job's exit code"; return 1; }
  return "$code"
}

# make_pc FOLDER: makes the PC's kernel, initial RAM disk and disk in FOLDER.
make_pc() {
  local started part="$1"
  started=$(date +%s)
  echo "win32-vm: making the emulated PC ($suite with Wine) in $part"
  local rootfs="$part/rootfs" mirror
  # The archive this machine's own APT sources name for the suite: the machines reach that
  # one and no other.
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk -v suite="$suite" '$2 == suite { print $1; exit }')
  [ -n "$mirror" ] || { echo "win32-vm: this machine's APT sources name no archive for $suite" >&2; return 1; }
  debootstrap --variant=minbase --arch=amd64 --include="$(IFS=,; echo "${packages[*]}")" \
    "$suite" "$rootfs" "$mirror" > "$part/debootstrap.log" 2>&1 ||
    { tail -20 "$part/debootstrap.log"; return 1; }
  cp /etc/apt/apt.conf.d/99artifact-registry "$rootfs/etc/apt/apt.conf.d/" 2>/dev/null || true
  chroot "$rootfs" dpkg --add-architecture i386
  chroot "$rootfs" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive chroot "$rootfs" apt-get install -y -qq --no-install-recommends \
    "${wine_packages[@]}" > "$part/wine.log" 2>&1 || { tail -20 "$part/wine.log"; return 1; }
  chroot "$rootfs" apt-get clean
  printf '%s\n' "$guest_init" > "$rootfs/sbin/tv-init"
  chmod 755 "$rootfs/sbin/tv-init"
  cp "$rootfs"/boot/vmlinuz-* "$part/vmlinuz"
  cp "$rootfs"/boot/initrd.img-* "$part/initrd.img"
  mke2fs -q -t ext4 -d "$rootfs" "$part/disk.img" 8G
  rm -rf "$rootfs"
  echo "win32-vm: making Wine's prefix inside the PC"
  printf '%s\n' "$guest_prepare" > "$machines/prepare.sh"
  boot "$part" off "$machines/prepare.sh" > "$machines/prepare.txt" 2>&1 ||
    { tail -30 "$machines/prepare.txt"; return 1; }
  echo "win32-vm: the emulated PC is made after $(($(date +%s) - started)) s"
}

# The PC's recipe: what goes into its disk, how it is made, and the tools that make it.
pc_digest() {
  recipe_digest "$suite" "${packages[*]}" "${wine_packages[*]}" "$guest_init" "$guest_prepare" \
    "$(declare -f make_pc)" "$(debootstrap --version)" "$(dpkg-query -W -f '${Version}' qemu-system-x86)"
}
# Its initial RAM disk's recipe: the PC's, the disk's first process and drivers, and the
# busybox it runs.
boot_disk_digest() {
  recipe_digest "$(pc_digest)" "$boot_init" "${boot_modules[*]}" "$(declare -f make_boot_disk)" \
    "$(dpkg-query -W -f '${Version}' busybox-static)"
}
# build: the PC's folder and its RAM disk's in the cache, made or made anew (checked whole)
# where needed. The PC's making boots Debian's RAM disk (boot_disk unset); every run boots
# its own.
build() {
  scripts/install-deps.sh +vm
  machine=$(cached win32-vm "$(pc_digest)" make_pc)
  boot_disk=$(cached win32-vm-boot "$(boot_disk_digest)" make_boot_disk "$machine")
  echo "win32-vm: the emulated PC: $machine, booted with $boot_disk/initrd.img"
}

main() {
  case "${1:-}" in
    build) build ;;
    guest) guest ;;
    run)
      shift
      [ $# -ge 1 ] || { echo "usage: $0 run SCRIPT [ARG...]"; exit 2; }
      # Checked whole by the test command's making (build); here only found.
      { machine=$(cache_entry win32-vm "$(pc_digest)") && boot_disk=$(cache_entry win32-vm-boot "$(boot_disk_digest)"); } ||
        build > /dev/null
      # Named after its script: a PC of another script may run beside this one.
      local job
      job="$machines/$(basename "$1" .sh).sh"
      printf '%q ' bash "$(realpath "$1")" "${@:2}" > "$job"
      boot "$machine" on "$job"
      ;;
    *)
      echo "usage: $0 build | run SCRIPT [ARG...]"
      exit 2
      ;;
  esac
}
main "$@"; exit # read whole before it runs (one line): editing the script meanwhile is safe
