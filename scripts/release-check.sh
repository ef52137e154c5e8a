#!/usr/bin/env bash
# Checks that a signed Windows program ($1, as shipped) is the unsigned program $2 (as a
# rebuild of the same commit makes it, `unsigned/` beside the signed one) plus its
# signature: the signature taken out, and the header's checksum that signing fills in
# set back to the zero the linker writes, the bytes must be the same.
set -euo pipefail
shipped="$1" rebuilt="$2"
plain=$(mktemp)
trap 'rm -f "$plain"' EXIT
osslsigncode remove-signature -in "$shipped" -out "$plain.tmp" > /dev/null
mv "$plain.tmp" "$plain"
python3 - "$plain" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
header = struct.unpack_from('<I', data, 0x3C)[0]  # e_lfanew: where the PE header starts
struct.pack_into('<I', data, header + 24 + 64, 0)  # the optional header's CheckSum
open(path, 'wb').write(data)
PY
if cmp -s "$plain" "$rebuilt"; then
  echo "same bytes but the signature: $shipped and $rebuilt ($(sha256sum < "$rebuilt" | cut -c1-16)...)"
else
  echo "differs beyond its signature: $shipped and $rebuilt"
  exit 1
fi
