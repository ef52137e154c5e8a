#!/usr/bin/env bash
# Debian's Firebird 3 server, run privately from a server folder that the wizard set up,
# reading that folder's firebird.conf and databases.conf as the wizard wrote them.
#
#   demo/firebird.sh [MACHINE]        the demo machine's server (default build/demo-machine):
#                                     prints what a query on each alias returns
#   demo/firebird.sh run FOLDER WORK COMMAND...
#                                     runs COMMAND beside a server started from FOLDER
#
# The server runs in a network and mount namespace of its own (as root; otherwise in a
# user namespace too), so the port the wizard writes (3050) is always free and nothing
# reaches it from outside; its lock and temporary files and its log go to WORK. It is
# Debian's /usr/sbin/firebird, not the guardian, stopped by its process id (TERM, then
# KILL after 2 s, as 3.0.11 sometimes ignores TERM).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

inside() { # folder, work, command...: in the namespaces
  local folder="$1" work="$2"
  shift 2
  ip link set lo up
  mkdir -p "$work/lock" "$work/tmp" "$work/log"
  # The server's log cannot leave this folder, whatever its configuration says.
  mount --bind "$work/log" /var/log/firebird
  FIREBIRD="$folder" FIREBIRD_LOCK="$work/lock" FIREBIRD_TMP="$work/tmp" /usr/sbin/firebird \
    > "$work/log/server.out" 2>&1 &
  server=$!
  stop() {
    kill -TERM "$server" 2>/dev/null || return 0
    for _ in $(seq 1 20); do kill -0 "$server" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$server" 2>/dev/null || true
  }
  trap stop EXIT
  local port
  port=$(sed -n 's/^[[:space:]]*RemoteServicePort[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p' "$folder/firebird.conf" | tail -1)
  # Up to two minutes: a busy machine starts it slowly.
  local up=""
  for _ in $(seq 1 1200); do
    (exec 3<> "/dev/tcp/127.0.0.1/${port:-3050}") 2>/dev/null && up=1 && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$up" ] || { echo "firebird: the server did not listen on port ${port:-3050} (its output: $work/log/server.out)" >&2; return 1; }
  "$@"
}

run() { # folder, work, command...
  local folder work
  folder="$(cd "$1" && pwd)"
  work="$(mkdir -p "$2" && cd "$2" && pwd)"
  shift 2
  local namespaces=(--net --mount)
  [ "$(id -u)" -eq 0 ] || namespaces+=(--map-root-user)
  unshare "${namespaces[@]}" "$0" --inside "$folder" "$work" "$@"
}

# One query over TCP: alias, user, password, SQL; prints isql's answer, a refusal's too.
query() {
  printf 'SET HEADING OFF;\n%s\n' "$4" | isql-fb -q -ch UTF8 -user "$2" -password "$3" "127.0.0.1/3050:$1" 2>&1 | sed '/^[[:space:]]*$/d' || true # a refusal is an answer
}

demo() { # machine: each alias of its databases.conf, as the demo's user
  local conf="$1/databases.conf" alias
  while IFS= read -r alias; do
    if [ "$alias" = nv_sec ]; then # its own users are the server's: only SYSDBA gets in
      printf '%-10s %s\n' "$alias" "$(query nv_sec NORVANO demo 'SELECT 1 FROM RDB$DATABASE;' | grep -q 28000 &&
        echo "refuses NORVANO: the users' database, open to the server's own account only")"
    elif [ "$alias" = nv ]; then
      printf '%-10s %s\n' "$alias" "$(query nv NORVANO demo 'SELECT CURRENT_USER, NAME FROM FIRMA;' | xargs)"
    else
      printf '%-10s %s\n' "$alias" "$(query "$alias" NORVANO demo 'SELECT CURRENT_USER, MON$PAGE_SIZE FROM MON$DATABASE;' | xargs)"
    fi
  done < <(sed -n 's/^\([a-z_]*\)=.*/\1/p' "$conf" | tr -d '\r')
}

case "${1:-}" in
--inside) shift; inside "$@" ;;
run) shift; run "$@" ;;
--demo) shift; demo "$@" ;;
*)
  machine="$(cd "${1:-$here/../build/demo-machine}" && pwd)"
  folder=$(sed -n 's/^"DefaultInstance"="\(.*\)"\r*$/\1/p' "$machine/registry.reg" | tail -1)
  [ -n "$folder" ] || { echo "No Firebird server installed on $machine: run package 2 first." >&2; exit 1; }
  echo "Firebird server in $folder, as NORVANO (password demo):"
  run "$folder" "$machine/temp/firebird" "$0" --demo "$folder"
  ;;
esac
