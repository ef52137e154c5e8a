#!/usr/bin/env bash
# Checks that a signed Windows program ($1, as shipped) is the unsigned program $2 (as a
# rebuild of the same commit makes it: `unsigned/` beside the signed one) plus its
# signature. Signing appends the signature after padding the file to 8 bytes, points the
# header's certificate entry at it and computes the header's checksum anew: with the
# signature taken out (osslsigncode), the padding cut and both checksums left aside, the
# bytes must be the same.
set -euo pipefail
shipped="$1" rebuilt="$2"
plain=$(mktemp)
trap 'rm -f "$plain" "$plain.exe"' EXIT # whatever fails
osslsigncode remove-signature -in "$shipped" -out "$plain.exe" > /dev/null
mv "$plain.exe" "$plain"
if ! python3 - "$plain" "$rebuilt" <<'PY'
import struct, sys

def without_checksum(data):
    header = struct.unpack_from('<I', data, 0x3C)[0]  # e_lfanew: where the PE header starts
    struct.pack_into('<I', data, header + 24 + 64, 0)  # the optional header's CheckSum
    return data

plain = without_checksum(bytearray(open(sys.argv[1], 'rb').read()))
rebuilt = without_checksum(bytearray(open(sys.argv[2], 'rb').read()))
padding = plain[len(rebuilt):]
same = plain[:len(rebuilt)] == rebuilt and len(padding) < 8 and not any(padding)
sys.exit(0 if same else 1)
PY
then
  echo "differs beyond its signature: $shipped and $rebuilt"
  exit 1
fi
echo "same bytes but the signature: $shipped and $rebuilt ($(sha256sum < "$rebuilt" | cut -c1-16)...)"
