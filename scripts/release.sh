#!/usr/bin/env bash
# Makes the vendor's release of the checked-out commit: folder $1 and $1.zip, holding
#   tvinstall.exe                   the program dealers run (32-bit Windows)
#   windows/tvinstall-publish.exe   the publisher's tool for the vendor's staff, for Windows
#   linux/tvinstall-publish         the same for Linux
#   README.md                       the administrators' manual
#   SHA256SUMS                      the checksums of the four
# With NORVANO_SIGN_PKCS12 and NORVANO_SIGN_PASSWORD_FILE set, the Windows programs are
# signed (NORVANO_SIGN_TIMESTAMP_URL adds a time stamp); TV_TRUSTED_KEYS names the PEM
# files of the publisher's public keys that tvinstall.exe trusts. The builds go to
# build/release, or to the folder RELEASE_BUILD names.
#
# The same commit gives the same bytes before signing, in whatever folder it is built:
# the programs carry no link time and no folder name, and the ZIP holds its entries sorted,
# with the commit's time (SOURCE_DATE_EPOCH) and fixed modes.
#
# The folder is made anew, so it is checked first: one that holds the checkout or the
# builds, or that exists and is no earlier release (each release leaves a marker file in
# its folder, outside its sums and its ZIP), is refused before anything is built or deleted.
set -euo pipefail
[ $# -eq 1 ] && [ -n "$1" ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."
build=$(realpath -m "${RELEASE_BUILD:-build/release}")
marker=.tvinstall-release
refuse() { echo "release: $out is not used, nothing was deleted: $*" >&2; exit 1; }
inside="${out%/}/" # what lies in the folder begins so (the root: "/")
case "$PWD/" in "$inside"*) refuse "it holds the checkout $PWD" ;; esac
case "$build/" in "$inside"*) refuse "it holds the builds in $build" ;; esac
if [ -e "$out" ] || [ -e "$out.zip" ]; then
  [ -f "$out/$marker" ] || refuse "it (or $out.zip) exists and is no earlier release (it holds no $marker)"
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
scripts/install-deps.sh +windows zip
scripts/windows.sh release "$build/win32" -DBUILD_TESTING=OFF -DTV_TRUSTED_KEYS="${TV_TRUSTED_KEYS:-}" \
  -DNORVANO_SIGN_PKCS12="${NORVANO_SIGN_PKCS12:-}" -DNORVANO_SIGN_PASSWORD_FILE="${NORVANO_SIGN_PASSWORD_FILE:-}" \
  -DNORVANO_SIGN_TIMESTAMP_URL="${NORVANO_SIGN_TIMESTAMP_URL:-}"
cmake --build "$build/win32" -j2 --target tvinstall tvinstall-publish
cmake -S . -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DTV_WINDOW=OFF -DBUILD_TESTING=OFF -DTV_WERROR=ON > /dev/null
cmake --build "$build/linux" -j2 --target tvinstall-publish

rm -rf "$out" "$out.zip"
mkdir -p "$out/windows" "$out/linux"
touch "$out/$marker"
install -m 755 "$build/win32/tvinstall.exe" "$out/"
install -m 755 "$build/win32/tvinstall-publish.exe" "$out/windows/"
install -m 755 "$build/linux/tvinstall-publish" "$out/linux/"
install -m 644 README.md "$out/"
(cd "$out" && find . -type f ! -name SHA256SUMS ! -name "$marker" | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum > SHA256SUMS &&
  chmod 644 SHA256SUMS)
chmod 755 "$out/windows" "$out/linux"
find "$out" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$(dirname "$out")" && find "$(basename "$out")" ! -name "$marker" | LC_ALL=C sort |
  TZ=UTC zip -X -q -@ "$out.zip")
touch -d "@$SOURCE_DATE_EPOCH" "$out.zip"

echo "release of $(git log -1 --format='%h %cI') in $out:"
if [ -n "${NORVANO_SIGN_PKCS12:-}" ]; then
  echo "  the Windows programs are signed; their unsigned bytes are in $build/win32/unsigned/"
else
  echo "  unsigned: no certificate in NORVANO_SIGN_PKCS12"
fi
sed 's/^/  /' "$out/SHA256SUMS"
echo "  $(sha256sum "$out.zip" | cut -d' ' -f1)  $(basename "$out.zip")"
