#!/usr/bin/env bash
# The Windows build and its tests, from this machine: installs Debian's MinGW-w64 and
# Wine, cross-builds OpenSSL from Debian's source package (once per recipe, into the
# machine's cache: scripts/cache.sh),
# builds the program, the stand-in installers and the tests for 32-bit Windows (the
# shipped program) and 64-bit Windows, and runs the 64-bit tests under Wine with Xvfb,
# each suite in a fresh Wine prefix: the core and host tests, the client against nginx
# and the fixture server on loopback, the system's trust store, the window tests at 96
# and at 144 dots per inch, and an offline installation toured end to end.
#
#   scripts/windows.sh           builds what is missing, checks that a build in another
#                                folder gives the same bytes, and runs the tests
#   scripts/windows.sh builds    only builds (the test command does so in the background)
#   scripts/windows.sh reproduce only the same-bytes check, after the builds
#   scripts/windows.sh tests     only the tests, after the builds
#   scripts/windows.sh release FOLDER [CMAKE OPTION...]
#                                only configures the 32-bit release build in FOLDER, OpenSSL
#                                built first (scripts/release.sh builds it)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
work="$root/build/windows"
mkdir -p "$work"
# shellcheck source=tests/e2e/checks.sh
source tests/e2e/checks.sh
# shellcheck source=scripts/cache.sh
source scripts/cache.sh
# The tests' builds compile through the compiler cache; a release compiles every source.
if [ "${1:-}" = release ]; then
  unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
else
  use_compiler_cache
fi

scripts/install-deps.sh +windows

# The upstream source of Debian's source package $1, fetched once per machine into the
# cache's sources/$1, and unpacked afresh into $2; prints the source archive's path.
unpack_source() { scripts/debian-source.sh "$1" "$2" "$TV_CACHE/sources/$1"; }
source_archive() { ls "$TV_CACHE/sources/$1/$1_"*.orig.tar.* | head -1; }
# The MinGW toolchain as Debian packs it: a new compiler, linker or header set makes every
# cached library anew.
toolchain=$(dpkg-query -W -f '${Package} ${Version}\n' 'gcc-mingw-w64-*' 'g++-mingw-w64-*' 'binutils-mingw-w64-*' \
  'mingw-w64-*-dev' nasm 2> /dev/null | sort)
# A cached library's recipe: the source archive's bytes, the maker's own text, its
# options, and the toolchain.
library_digest() { # PACKAGE MAKER OPTION...
  scripts/debian-source.sh "$1" "" "$TV_CACHE/sources/$1"
  recipe_digest "$(sha256sum < "$(source_archive "$1")")" "$(declare -f "$2")" "${@:3}" "$toolchain"
}

# What the program never uses of OpenSSL (it speaks TLS as a client, verifies X.509
# chains, hashes with SHA-256 and signs with Ed25519) is left out: less to compile.
unused=(no-cms no-cmp no-ct no-dtls no-ocsp no-srp no-ts no-comp no-whirlpool no-sm2 no-sm3 no-sm4 no-idea no-seed
  no-rc5 no-mdc2 no-camellia no-aria)
# OpenSSL for one architecture ($1: x86_64 or i686; $2: its OpenSSL target), once per
# recipe, in the cache; its folder goes to openssl_root. The folders it names for its
# configuration and modules lie in a folder of the program's own under Program Files,
# which only administrators may write and no other product shares (built for MinGW with a
# prefix here, it would look for its openssl.cnf under this machine's folder name on the
# program's drive, where any user may put one); and they are the same whatever folder it
# is built in, so that no program holds the name of the folder it was built in. The
# libraries and headers are taken from the build tree.
make_openssl() { # ARCH CONFIGURE... FOLDER
  local arch="$1" prefix="${*: -1}" build="$work/openssl-build-$1"
  local configure=("${@:2:$#-2}")
  unpack_source openssl "$build"
  (cd "$build" && "${configure[@]}" > /dev/null && make -j2 build_libs > /dev/null)
  mkdir -p "$prefix/lib"
  cp -r "$build/include" "$prefix/"
  cp "$build/libssl.a" "$build/libcrypto.a" "$prefix/lib/"
  rm -rf "$build"
}
declare -A openssl_root=()
build_openssl() {
  local arch="$1" target="$2" digest
  local configure=(./Configure "$target" no-shared no-tests no-engine no-dso "${unused[@]}"
    --cross-compile-prefix="$arch-w64-mingw32-" "--prefix=C:/Program Files/Norvano Setup/OpenSSL" --openssldir=ssl)
  digest=$(library_digest openssl make_openssl "${configure[@]}")
  openssl_root[$arch]=$(cached "openssl-$arch" "$digest" make_openssl "$arch" "${configure[@]}")
}

# ISA-L's inflate and CRC-32 for 64-bit Windows, once per recipe: its build knows MinGW
# and brings its assembler kernels, which make it about 1.7 times as fast as zlib. 32-bit
# Windows keeps zlib: those kernels are written for 64-bit x86 only.
make_isal() { # FOLDER
  local prefix="$1" folder="$work/isal-build-x86_64"
  unpack_source libisal "$folder"
  (cd "$folder" && make -f Makefile.unx arch=mingw AS=nasm CC=x86_64-w64-mingw32-gcc-posix \
    AR=x86_64-w64-mingw32-ar have_threads=n -j2 lib > /dev/null)
  mkdir -p "$prefix/include/isa-l" "$prefix/lib"
  cp "$folder"/include/*.h "$prefix/include/isa-l/"
  cp "$folder/bin/isa-l.a" "$prefix/lib/libisal.a"
  rm -rf "$folder"
}
build_isal() { isal_root=$(cached isal-x86_64 "$(library_digest libisal make_isal)" make_isal); }

# A release build for Windows: architecture $1 in folder $2, further CMake options after.
configure_windows() {
  local arch="$1" folder="$2"
  shift 2
  cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake -DTV_WINDOWS_ARCH="$arch" -DTV_WERROR=ON \
    -DCMAKE_BUILD_TYPE=Release -DOPENSSL_ROOT_DIR="${openssl_root[$arch]}" "$@" >/dev/null
}

# Both architectures build: 32-bit is the shipped program's. Here the 64-bit tests run:
# this machine runs no 32-bit code; the 32-bit ones run in an emulated PC
# (tests/e2e/win32-vm-test.sh). The 64-bit build ships nothing and serves the tests alone:
# it is optimized at -O1, which compiles in about a third less time than the release's -O3.
# The shipped programs are signed as a release signs them, here with a throwaway code-signing
# authority's certificate, so that the signing step of the build runs under test.
build_programs() {
  build_openssl x86_64 mingw64
  build_isal
  codesign="$work/codesign"
  scripts/code-signing-cert.sh "$codesign"
  signing=(-DNORVANO_SIGN_PKCS12="$codesign/signer.p12" -DNORVANO_SIGN_PASSWORD_FILE="$codesign/password.txt"
    -DNORVANO_SIGN_TIMESTAMP_URL=)
  for pair in i686:win32 x86_64:win64; do
    arch="${pair%%:*}" folder="build/${pair##*:}"
    options=()
    [ "$arch" = x86_64 ] && options=(-DISAL_ROOT_DIR="$isal_root" "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG")
    configure_windows "$arch" "$folder" "${options[@]}" "${signing[@]}"
    cmake --build "$folder" -j2
  done

  # The shipped program: one 32-bit executable that needs nothing but Windows' own DLLs.
  objdump -f build/win32/tvinstall.exe | grep -q "file format pei-i386" || { echo "tvinstall.exe is not 32-bit"; exit 1; }
  unexpected=$(objdump -p build/win32/tvinstall.exe | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' |
    grep -v -x -E 'ADVAPI32.DLL|COMCTL32.DLL|CRYPT32.DLL|GDI32.DLL|KERNEL32.DLL|MSVCRT.DLL|OLE32.DLL|SHELL32.DLL|USER32.DLL|WINHTTP.DLL|WS2_32.DLL' || true)
  [ -z "$unexpected" ] || { echo "tvinstall.exe needs DLLs that Windows does not bring: $unexpected"; exit 1; }
  # ... and carries no demo automation: neither the tour nor its variable.
  if strings -a -el build/win32/tvinstall.exe | grep -q TVINSTALL_TOUR ||
    strings -a build/win32/tvinstall.exe | grep -q WizardTour; then
    echo "tvinstall.exe carries the tour"
    exit 1
  fi

  # Each Windows program's version resource, read back from the built file: the fields that
  # Explorer and inventory tools show, in the order the resource holds them.
  version=$(project_version)
  check_version_resource() {
    local file="$1" description="$2" fields pair
    wrestool -x --raw -t 16 "$file" > "$work/version.res"
    fields="|$(strings -a -el "$work/version.res" | tr '\n' '|')"
    # The numbers Explorer sorts by: file and product version in the fixed part.
    fields+="$(python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
ms, ls, pms, pls = struct.unpack_from("<4I", data, at + 8)
print("FILEVERSION|%d.%d.%d|PRODUCTVERSION|%d.%d.%d|" % (ms >> 16, ms & 0xFFFF, ls >> 16, pms >> 16, pms & 0xFFFF, pls >> 16))' \
      "$work/version.res")"
    for pair in "CompanyName|Tarvo" "FileDescription|$description" "FileVersion|$version" \
      "LegalCopyright|Copyright (C) 2026 Tarvo" "OriginalFilename|$(basename "$file")" \
      "ProductName|Norvano Setup" "ProductVersion|$version" "FILEVERSION|$version" "PRODUCTVERSION|$version"; do
      [[ "$fields" == *"|$pair|"* ]] || { echo "$file: no \"$pair\" in its version resource: $fields"; exit 1; }
    done
    echo "ok: $file: version resource $version, \"$description\""
  }
  for folder in build/win32 build/win64; do
    check_version_resource "$folder/tvinstall.exe" "Norvano Setup"
    check_version_resource "$folder/tvinstall-publish.exe" "Norvano Setup: Werkzeug des Herausgebers"
  done

  # Signed, verified against the authority, and refused once one byte of the program changes.
  for file in build/win32/tvinstall.exe build/win32/tvinstall-publish.exe build/win64/tvinstall.exe; do
    osslsigncode verify -CAfile "$codesign/ca.pem" -in "$file" > "$codesign/verify.txt" 2>&1 ||
      { cat "$codesign/verify.txt"; echo "$file: its signature does not verify"; exit 1; }
    echo "ok: $file: signed by \"$(sed -n 's/^\s*Subject: //p' "$codesign/verify.txt" | head -1)\", verified"
  done
  cp build/win32/tvinstall.exe "$codesign/changed.exe"
  python3 -c 'import sys; p = sys.argv[1]; b = bytearray(open(p, "rb").read()); b[0x500] ^= 0xFF; open(p, "wb").write(b)' \
    "$codesign/changed.exe"
  if osslsigncode verify -CAfile "$codesign/ca.pem" -in "$codesign/changed.exe" > "$codesign/changed.txt" 2>&1; then
    echo "a signed program with one changed byte still verifies"
    exit 1
  fi
  echo "ok: one changed byte: $(grep -m1 -o 'MISMATCH' "$codesign/changed.txt" || echo refused), the signature refused"
}

# The same commit builds to the same bytes in another folder, and a signed program is
# those bytes and its signature. A second full build would cost the test command minutes:
# the smallest shipped program (the publisher's tool) is built again, without a
# certificate, in a folder of another name and length, and compared with the first
# build's bytes before signing. It compiles for real: the compiler cache is written, not
# read.
check_same_bytes() {
  [ -f build/win32/unsigned/tvinstall-publish.exe ] ||
    { echo "build/win32 has no program to compare with: scripts/windows.sh builds first"; exit 1; }
  again="build/reproduced/win32"
  configure_windows i686 "$again" -DBUILD_TESTING=OFF -DNORVANO_SIGN_PKCS12=
  CCACHE_RECACHE=1 cmake --build "$again" -j2 --target tvinstall-publish
  cmp build/win32/unsigned/tvinstall-publish.exe "$again/tvinstall-publish.exe" ||
    { echo "tvinstall-publish.exe built again in another folder differs"; exit 1; }
  echo "ok: tvinstall-publish.exe built again in another folder: the same bytes" \
    "($(sha256sum < "$again/tvinstall-publish.exe" | cut -c1-16)...)"
  for file in tvinstall.exe tvinstall-publish.exe; do
    scripts/release-check.sh "build/win32/$file" "build/win32/unsigned/$file"
  done
}

# The 64-bit programs' suites under Wine, each in a fresh prefix.
run_tests() {
  wine=/usr/lib/wine/wine64
  [ -x "$wine" ] || wine=$(command -v wine64)
  export WINEDEBUG=-all

  # A fresh Wine prefix ($1) at a resolution ($2 dots per inch): Wine draws the window
  # frames itself (there is no window manager under Xvfb), and the programs folder of
  # 32-bit programs is named in the registry's 32-bit view, as on 64-bit Windows. Each is
  # made by wineboot: a copy of one behaves otherwise on its first run (Wine's folder picker
  # then keeps its first folder).
  fresh_prefix() {
    local prefix="$1" dpi="$2"
    rm -rf "$prefix"
    WINEPREFIX="$prefix" "$wine" wineboot -i >/dev/null 2>&1
    WINEPREFIX="$prefix" "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null
    WINEPREFIX="$prefix" "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
    WINEPREFIX="$prefix" "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    WINEPREFIX="$prefix" "$wine" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion' /v ProgramFilesDir \
      /t REG_SZ /d 'C:\Program Files (x86)' /reg:32 /f >/dev/null
    WINEPREFIX="$prefix" "$(dirname "$wine")/wineserver" -w
  }

  with_display() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 2>&1 | grep -v "X connection to"
    local status="${PIPESTATUS[0]}"
    "$(dirname "$wine")/wineserver" -w # Wine's session on that display ends with it
    return "$status"
  }

  fresh_prefix "$work/prefix-unit" 96
  WINEPREFIX="$work/prefix-unit" "$wine" build/win64/tests/windows_unit_tests.exe

  # The client's tests against the test bed's servers: nginx runs on this machine (Wine
  # cannot start it), started by the demo update server of the native test build, which also
  # makes the test certificates; the fixture server runs inside the Windows test program.
  native="$root/build/test"
  native_demo_server "$native"
  mkdir -p "$work/no-packages"
  rm -f "$work/server.env"
  "$native/tests/demo_server" "$work/no-packages" "$work/server.env" >/dev/null &
  server=$!
  trap 'kill "$server" 2>/dev/null || true' EXIT
  wait_for_file "$work/server.env" || { echo "the demo update server did not start"; exit 1; }
  windows_suite_server "$work/server.env"
  WINEPREFIX="$work/prefix-unit" "$wine" build/win64/tests/windows_integration_tests.exe
  fresh_prefix "$work/prefix-trust" 96 # the system's roots as a fresh Windows has them
  WINEPREFIX="$work/prefix-trust" "$wine" build/win64/tests/windows_trust_tests.exe
  kill "$server"
  wait "$server" 2>/dev/null || true
  trap - EXIT

  for dpi in 96 144; do
    fresh_prefix "$work/prefix-gui-$dpi" "$dpi"
    WINEPREFIX="$work/prefix-gui-$dpi" TV_SCREENSHOT_DIR="$root/build/win64/screenshots/dpi-$dpi" \
      with_display "$wine" build/win64/tests/windows_gui_tests.exe
  done

  fresh_prefix "$work/prefix-e2e" 96
  tests/e2e/windows-tour-test.sh "$root/build/win64" "$work/prefix-e2e"
  # Without clicks, without a display; online against the native build's demo update server.
  fresh_prefix "$work/prefix-unattended" 96
  tests/e2e/unattended-test.sh "$root/build/win64" "$work/prefix-unattended" "$native"
}

mode="${1:-all}"
case "$mode" in
  all | builds | reproduce | tests) ;;
  release) [ $# -ge 2 ] || mode=usage ;;
  *) mode=usage ;;
esac
if [ "$mode" = usage ]; then
  echo "usage: $0 [builds | reproduce | tests | release FOLDER [CMAKE OPTION...]]"
  exit 2
fi

build_openssl i686 mingw
if [ "$mode" = release ]; then
  shift
  configure_windows i686 "$@"
  exit 0
fi

case "$mode" in
  builds) build_programs ;;
  reproduce) check_same_bytes ;;
  tests) run_tests ;;
  all)
    build_programs
    check_same_bytes
    run_tests
    ;;
esac
