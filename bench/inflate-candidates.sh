#!/usr/bin/env bash
# The inflate candidates for the shipped 32-bit Windows program. This machine runs no
# 32-bit code, so each is a stand-in: the same C code built from Debian's source as 64-bit
# code with the 32-bit build's instruction set as far as 64-bit code allows (x86-64's
# baseline: SSE2, which 64-bit code always has, and nothing later; the 32-bit build has
# x87 only, and half the registers). Each inflates every entry of the archive $1 in memory
# with its CRC-32 (bench/InflateCandidates.cpp); Debian's ISA-L with its 64-bit assembler
# kernels runs beside them. Prints seconds per GiB of output for each, then the fastest
# candidate that streams (libdeflate inflates whole buffers only) against zlib.
set -euo pipefail
archive="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/inflate-candidates"
mkdir -p "$work"
isa=(-march=x86-64 -mtune=generic)
declare -A seconds=() # per GiB, by candidate
harness() { # NAME OPTIONS...: the harness built against a candidate, run on the archive
  local name="$1" line
  shift
  g++ -std=c++20 -O3 -DNDEBUG -I"$root" "${isa[@]}" -o "$work/candidate" "$root/bench/InflateCandidates.cpp" "$@"
  line=$("$work/candidate" "$name" "$archive")
  seconds[$name]="${line##* }"
  printf '  %-28s %s s per GiB\n' "$name" "${seconds[$name]}"
}

source_of() { # PACKAGE: unpacked afresh into $work/PACKAGE
  "$root/scripts/debian-source.sh" "$1" "$work/$1" "$work/$1-src" > /dev/null
}

# zlib 1.2.13 as its own configure builds it (-O3), and with the other usual flags.
source_of zlib
for flags in "-O3" "-O2" "-O3 -funroll-loops"; do
  (cd "$work/zlib" && { make distclean > /dev/null 2>&1 || true; } &&
    CFLAGS="$flags ${isa[*]}" ./configure --static > /dev/null && make -j2 libz.a > /dev/null)
  harness "zlib ($flags)" "$root/host/RawInflate.cpp" -I"$work/zlib" "$work/zlib/libz.a"
done

# ISA-L's portable C build: its C inflate and CRC, no assembler.
source_of libisal
(cd "$work/libisal" && make -f Makefile.unx arch=noarch CFLAGS_noarch="${isa[*]}" -j2 lib > /dev/null 2>&1)
mkdir -p "$work/isal-include/isa-l" && cp "$work/libisal/include/"*.h "$work/isal-include/isa-l/"
harness "ISA-L (portable C)" -DTV_WITH_ISAL "$root/host/RawInflate.cpp" -I"$work/isal-include" \
  "$work/libisal/bin/isa-l.a"

# libdeflate: whole buffers, its x86 code choosing its kernels at run time (as in 32-bit code).
source_of libdeflate
(cd "$work/libdeflate" && make -j2 libdeflate.a CFLAGS="-O2 ${isa[*]}" > /dev/null)
harness "libdeflate (whole entries)" -DTV_WITH_LIBDEFLATE -I"$work/libdeflate" "$work/libdeflate/libdeflate.a"

# For comparison: Debian's ISA-L with its 64-bit assembler kernels, as the 64-bit builds ship it.
harness "ISA-L (64-bit assembler)" -DTV_WITH_ISAL "$root/host/RawInflate.cpp" -lisal

# The line to compare from run to run: the shipped program's inflate (the 32-bit build's,
# Debian's MinGW zlib, here as zlib's own build makes it) and the fastest one that streams.
shipped="zlib (-O3)"
fastest="$shipped"
for name in "zlib (-O2)" "zlib (-O3 -funroll-loops)" "ISA-L (portable C)"; do
  awk -v a="${seconds[$name]}" -v b="${seconds[$fastest]}" 'BEGIN { exit !(a < b) }' && fastest="$name"
done
awk -v name="$shipped" -v s="${seconds[$shipped]}" -v f="$fastest" -v fs="${seconds[$fastest]}" \
  -v isal="${seconds["ISA-L (64-bit assembler)"]}" 'BEGIN {
  printf "shipped inflate (64-bit stand-in): %s %.2f s per GiB, zlib %.2f s: %.2fx zlib\n", name, s, s, 1
  printf "  fastest that streams: %s, %.2fx zlib; 64-bit builds (ISA-L, assembler): %.2f s per GiB, %.2fx zlib\n",
    f, s / fs, isal, s / isal }'
