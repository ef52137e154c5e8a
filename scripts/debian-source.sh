#!/usr/bin/env bash
# Unpacks the upstream source of Debian's source package $1 afresh into folder $2, fetched
# once into folder $3 (Debian's source lists are added beside the binary ones for it).
# With $2 empty it only fetches.
# Where the newest version cannot be fetched (a mirror without it), an older one is.
set -euo pipefail
package="$1" folder="$2" cache="$3"
if ! ls "$cache/${package}_"*.orig.tar.* >/dev/null 2>&1; then
  if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/debian-src.sources
    apt-get update -qq
  fi
  mkdir -p "$cache"
  for version in "" $(apt-cache showsrc "$package" | sed -n 's/^Version: /=/p' | sort -r -u); do
    (cd "$cache" && apt-get source -qq --download-only "$package$version" >/dev/null 2>&1) && break
  done
fi
[ -n "$folder" ] || exit 0
rm -rf "$folder" && mkdir -p "$folder"
tar xf "$(ls "$cache/${package}_"*.orig.tar.* | head -1)" -C "$folder" --strip-components=1
