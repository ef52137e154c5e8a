#!/usr/bin/env bash
# The installed databases open in a real Firebird 3 server. On a fresh demo machine the
# program built in $1 installs the server (package 2), then the databases of edition Tavik
# (package 3) into a data folder whose path holds a blank, an umlaut and a "#". Debian's
# server then runs privately from the server folder as the wizard left it
# (demo/firebird.sh), and every alias is opened over TCP with isql-fb; a single seat's
# databases open without a server. Needs root (the server's namespaces).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tests/e2e/checks.sh
source "$(dirname "$0")/checks.sh"
sysdba="qb4-KT29vz" # the password the wizard gives the server's installer

# One login over TCP: alias, user, password; prints "ok" or "refused" (the first line of
# the refusal goes to the log), or the query's answer with `sql`.
login() {
  local out
  out=$(printf 'SET HEADING OFF;\n%s\n' "${4:-SELECT CURRENT_USER FROM RDB\$DATABASE;}" |
    isql-fb -q -ch UTF8 -user "$2" -password "$3" "127.0.0.1/3050:$1" 2>&1) || true
  if grep -q "SQLSTATE" <<< "$out"; then echo "refused"; else echo "$out" | sed '/^[[:space:]]*$/d' | xargs; fi
}

# Inside the server's namespace: the table of aliases and credentials. Good and bad
# logins alternate: from the fourth failure in a row the server waits 8 s.
if [ "${1:-}" = "--queries" ]; then
  printf '%-10s %-16s %-16s %-16s\n' alias NORVANO/demo SYSDBA NORVANO/falsch
  for alias in nv nv_img nv_ebay etg_cars etg_parts etg_aw etg_svg; do
    user=$(login "$alias" NORVANO demo) server=$(login "$alias" SYSDBA "$sysdba") wrong=$(login "$alias" NORVANO falsch)
    printf '%-10s %-16s %-16s %-16s\n' "$alias" "$user" "$server" "$wrong"
    [ "$user" = NORVANO ] || fail "$alias: the user of nv_sec was not let in"
    [ "$server" = refused ] || fail "$alias: the server's own SYSDBA was let in"
    [ "$wrong" = refused ] || fail "$alias: a wrong password was let in"
  done
  server=$(login nv_sec SYSDBA "$sysdba") user=$(login nv_sec NORVANO demo) wrong=$(login nv_sec SYSDBA falsch)
  printf '%-10s %-16s %-16s %-16s\n' nv_sec "$user" "$server" "$wrong (SYSDBA)"
  [ "$server" = SYSDBA ] || fail "nv_sec: the server's account was not let in"
  [ "$user" = refused ] || fail "nv_sec: the user of nv_sec was let in to nv_sec itself"
  [ "$wrong" = refused ] || fail "nv_sec: a wrong password was let in"
  row=$(login nv NORVANO demo "SELECT NAME FROM FIRMA;")
  echo "nv: FIRMA holds \"$row\""
  [ "$row" = "Autohaus Grünwald GmbH" ] || fail "nv: the row was not read back"
  [ "$failures" -eq 0 ] # counted by fail, from checks.sh
  exit
fi

build="$(cd "$1" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the private server's namespaces need root"
  exit 77 # ctest's skip code for this test
fi
root="$build/e2e-firebird"
rm -rf "$root"
m="$root/machine"
own_lock_folder "$root/lock"
"$here/demo/make-demo-machine.sh" "$m" "$build" > /dev/null
installer() { # runs the program with the arguments; prints the exit code
  local status=0
  (cd "$m/temp" && env -u DISPLAY -u WAYLAND_DISPLAY TVINSTALL_REGISTRY="$m/registry.reg" TMP="$m/temp" \
    TEMP="$m/temp" timeout 120 "$m/program/tvinstall" "$@" > "$m/out.txt" 2>&1) || status=$?
  echo "$status"
}

echo "--- the server, then the databases of Tavik into a folder named with a blank, an umlaut and a #"
data="$m/data/Daten #1 Grüße"
expect "database server" 0 "$(installer /PACKAGE=2 /VERYSILENT)"
expect "databases of Tavik" 0 "$(installer /PACKAGE=3 /EDITION=Tavik "/DIR=$data" /VERYSILENT)"
server=$(sed -n 's/^"DefaultInstance"="\(.*\)"\r*$/\1/p' "$m/registry.reg" | tail -1)
[ -f "$server/security3.fdb" ] || fail "the server folder has no security database of its own"

echo "--- a private Firebird server on the server folder: each alias over TCP"
"$here/demo/firebird.sh" run "$server" "$root/server" "$0" --queries || fail "the aliases did not open as they should"
grep -q "$root/server/log" /proc/mounts && fail "the server's log folder is still mounted"

echo "--- a single seat's databases, opened without a server"
expect "single seat of Solan" 0 "$(installer /PACKAGE=1 /TYPE=SINGLE /EDITION=Solan /VERYSILENT)"
db="$m/programs/Norvano 6/System/db"
for name in nv nv_sec nv_img nv_ebay; do
  page=$(printf 'SET HEADING OFF;\nSELECT MON$PAGE_SIZE FROM MON$DATABASE;\n' |
    FIREBIRD_LOCK="$root/lock-embedded" isql-fb -q "$db/$name.db" 2>&1 | xargs) || true
  [ "$page" = 4096 ] || fail "$name.db of the single seat does not open: $page"
done
echo "the single seat's four databases open (page size 4096)"
finish
