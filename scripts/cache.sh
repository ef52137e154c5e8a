# Sourced, not run. The caches that make the test command's second run on a machine fast,
# kept outside the checkout so that every clone on the machine shares them (CI clones
# into a folder of its own each time):
#
# - the compiler cache (ccache) of every build of the project, with paths below the
#   checkout rewritten to relative ones, so that a clone elsewhere hits it;
# - entries built once per recipe (OpenSSL and ISA-L for MinGW, the emulated PC), each in
#   a folder named by a digest of everything that makes it. An entry is made under a
#   temporary name and renamed when whole, and it records a digest of its own content: a
#   run cut off midway leaves no entry, only a part that the next run removes, and a
#   damaged entry is found and made anew.
#
# TVINSTALL_CACHE names another place than /var/cache/tvinstall (the cache tests).

TV_CACHE="${TVINSTALL_CACHE:-/var/cache/tvinstall}"
tv_cache_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# recipe_digest TEXT...: a digest of the texts that make an entry (16 hex digits).
recipe_digest() { printf '%s\n' "$@" | sha256sum | cut -c1-16; }

# use_compiler_cache: every CMake build configured from now on compiles through ccache.
use_compiler_cache() {
  command -v ccache > /dev/null || return 0
  export CCACHE_DIR="$TV_CACHE/ccache"
  # Paths below the checkout are hashed relative to the build folder; the build folder
  # itself is not hashed (line tables then name the first clone's folder, which no test
  # reads). Precompiled headers are cached too.
  CCACHE_BASEDIR="$(cd "$tv_cache_scripts/.." && pwd)"
  export CCACHE_BASEDIR CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=6G
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  mkdir -p "$CCACHE_DIR"
}

# cache_entry NAME DIGEST: the folder of entry DIGEST of NAME where it is whole, else
# nothing (exit 1). Whole means renamed into place; its content is not read again.
cache_entry() {
  local entry="$TV_CACHE/$1/$2"
  [ -f "$entry/.content-digest" ] || return 1
  touch "$entry"
  echo "$entry"
}

# cached NAME DIGEST MAKER [ARG...]: prints the folder of entry DIGEST of NAME, made first
# by `MAKER ARG... FOLDER` where it is missing or its content no longer matches its own
# digest. The maker's output goes to standard error. One run at a time makes entries of a
# NAME; of its others only the newest stays (each takes up to gigabytes).
cached() {
  local name="$1" digest="$2"
  shift 2
  local entries="$TV_CACHE/$name" entry="$TV_CACHE/$name/$digest" part recorded
  mkdir -p "$entries"
  exec {lock}> "$TV_CACHE/$name.lock"
  flock "$lock"
  if [ -d "$entry" ]; then
    recorded=$(cat "$entry/.content-digest" 2>/dev/null || true)
    if [ -n "$recorded" ] && [ "$recorded" = "$(python3 "$tv_cache_scripts/content-digest.py" "$entry" .content-digest)" ]; then
      touch "$entry"
      exec {lock}>&-
      echo "$entry"
      return 0
    fi
    echo "cache: $name/$digest is damaged (its content does not match its digest): made anew" >&2
    rm -rf "$entry"
  fi
  # Parts of runs that were cut off midway: no run makes one now (the lock).
  rm -rf "$entries"/*.part
  part="$entry.part"
  mkdir -p "$part"
  echo "cache: making $name/$digest" >&2
  # In a job of its own, so that errexit holds inside the maker whatever context this
  # function is called in.
  local status=0
  (
    set -e
    "$@" "$part"
  ) >&2 &
  wait $! || status=$?
  if [ "$status" -ne 0 ]; then
    echo "cache: making $name/$digest failed (exit code $status)" >&2
    rm -rf "$part"
    exec {lock}>&-
    return 1
  fi
  python3 "$tv_cache_scripts/content-digest.py" "$part" .content-digest > "$part/.content-digest"
  sync -f "$part"
  mv -T "$part" "$entry"
  find "$entries" -mindepth 1 -maxdepth 1 -type d ! -name "$digest" -exec ls -dt {} + | tail -n +2 |
    xargs -r rm -rf
  exec {lock}>&-
  echo "$entry"
}
