#!/usr/bin/env bash
# What CI does, as far as one machine can: a fresh clone of HEAD in a temporary folder
# (nothing built), every binfmt_misc registration of the 32-bit emulator switched off for
# the run (a new machine has none; they are switched on again afterwards), then `.ci/run`
# as CI calls it. Prints its exit code and its time; the test command prints its parts.
#
#   scripts/fresh-check.sh                the machine's caches kept (scripts/cache.sh): a
#                                         second run on the same machine, as CI's is
#   scripts/fresh-check.sh --empty-caches the caches emptied first: a new machine's run,
#                                         everything built from source (and the caches
#                                         filled again for the next run)
#
# Packages installed earlier stay installed: the scripts install what is missing, so a
# new machine only takes longer. With FRESH_KEEP=1 the clone and its builds stay where
# they are (say, to run a suite of them again); otherwise they are deleted at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
case "${1:-}" in
  "") ;;
  --empty-caches)
    # shellcheck source=scripts/cache.sh
    source scripts/cache.sh
    echo "fresh-check: emptying the caches in $TV_CACHE"
    rm -rf "${TV_CACHE:?}"
    ;;
  *)
    echo "usage: $0 [--empty-caches]"
    exit 2
    ;;
esac
clone=$(mktemp -d /tmp/tvinstall-fresh.XXXXXX)
# Readable to all, as a checkout is: nginx's workers and the test run as an ordinary user
# read the tree (mktemp makes it the owner's alone).
chmod 755 "$clone"
binfmt=/proc/sys/fs/binfmt_misc

switched_off=()
restore() {
  for entry in "${switched_off[@]}"; do
    echo 1 > "$binfmt/$entry" 2>/dev/null || echo "fresh-check: could not switch $entry on again"
  done
  if [ "${FRESH_KEEP:-}" = 1 ]; then echo "fresh-check: kept $clone"; else rm -rf "$clone"; fi
}
trap restore EXIT

if mountpoint -q "$binfmt"; then
  for file in "$binfmt"/*; do
    entry=$(basename "$file")
    case "$entry" in register | status) continue ;; esac
    if grep -qx enabled "$file" && grep -q '^interpreter .*qemu-i386' "$file"; then
      echo 0 > "$file" && switched_off+=("$entry") && echo "fresh-check: switched off $entry"
    fi
  done
fi

git clone -q --no-hardlinks "$root" "$clone/tvinstall"
cd "$clone/tvinstall"
echo "fresh-check: $(git log -1 --format='%h %s') in $clone/tvinstall"
started=$(date +%s)
CI=true bash .ci/run
code=$?
seconds=$(($(date +%s) - started))
echo "fresh-check: .ci/run ended with exit code $code after $((seconds / 60)) min $((seconds % 60)) s"
exit "$code"
