#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, where missing.
# Arguments add packages: a name, or one of the groups below as +GROUP (+windows, +vm,
# +i386). The test command names every group at its start, so that one apt run installs
# all it needs and none runs later beside a build or the emulated PC's making.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ccache lld
  qt6-base-dev libgl-dev qt6-translations-l10n
  libgtest-dev
  libssl-dev zlib1g-dev libisal-dev
  xvfb xauth fonts-dejavu-core fonts-wine
  openssl nginx-light tinyproxy curl
  clang libclang-rt-dev clang-format clang-tidy
  zip unzip p7zip-full libarchive-tools python3 strace
  firebird3.0-server firebird3.0-utils
)
# The Windows builds and Wine; dpkg-dev fetches OpenSSL's and ISA-L's source packages;
# icoutils reads the programs' version resources back; osslsigncode signs and verifies them.
windows=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev nasm wine64 dpkg-dev icoutils
  osslsigncode)
# The emulated PC, made from Debian's archive; socat relays the window's screen to it;
# busybox-static and cpio make its initial RAM disk.
vm=(qemu-system-x86 debootstrap e2fsprogs socat busybox-static cpio)
# The 32-bit Linux build, run under the user-mode emulator.
i386=(g++-multilib libssl-dev:i386 zlib1g-dev:i386 libgtest-dev:i386 qemu-user file)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
updated="" # APT's lists are read once per run

for argument in "$@"; do
  case "$argument" in
    +windows) packages+=("${windows[@]}") ;;
    +vm) packages+=("${vm[@]}") ;;
    +i386)
      packages+=("${i386[@]}")
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
        $SUDO apt-get update -qq
        updated=1
      fi
      ;;
    +*)
      echo "install-deps: no group $argument" >&2
      exit 2
      ;;
    *) packages+=("$argument") ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
[ -n "$updated" ] || $SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
