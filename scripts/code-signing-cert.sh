#!/usr/bin/env bash
# Makes a throwaway code-signing authority and a certificate it issued, in folder $1, for
# the test command's signed Windows builds: ca.pem (the authority, what `osslsigncode
# verify` is told to trust), signer.p12 (the certificate with its key, as a publisher's
# certificate arrives) and password.txt (its password, readable by its owner alone). Made
# once; a second call finds them. No private key stays outside the PKCS#12 file.
set -euo pipefail
folder="$1"
[ -f "$folder/signer.p12" ] && [ -f "$folder/ca.pem" ] && [ -f "$folder/password.txt" ] && exit 0
mkdir -p "$folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey rsa:3072 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 3650 \
  -subj "/O=Tarvo/CN=Tarvo Test Code Signing CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:3072 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" \
  -subj "/O=Tarvo/CN=Tarvo Test Signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
  > "$work/signer.ext"
openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 3650 \
  -extfile "$work/signer.ext" -out "$work/signer.pem" 2>/dev/null
(umask 077 && openssl rand -hex 16 > "$work/password.txt")
openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -certfile "$work/ca.pem" \
  -out "$work/signer.p12" -passout "file:$work/password.txt"
chmod 600 "$work/signer.p12"
mv "$work/password.txt" "$work/signer.p12" "$work/ca.pem" "$folder/"
