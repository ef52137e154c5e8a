#!/usr/bin/env bash
# Makes the eight databases of the alias table in folder $1 as real Firebird 3 databases,
# with Debian's isql-fb and no server (embedded): page size 4096, character set WIN1252.
# nv_sec holds the users (Srp), made while attached to nv, whose security database it
# is; the demo's user is NORVANO with the password demo. nv holds a table with a row.
set -euo pipefail
folder="$(mkdir -p "$1" && cd "$1" && pwd)"
stock=$(dirname "$(ls /usr/lib/*/firebird/3.0/firebird.msg | head -1)") # Debian's server folder
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/intl" "$work/lock"
cp -L "$stock/firebird.conf" "$stock/plugins.conf" "$stock/firebird.msg" "$work/root/"
cp -L "$stock/intl/libfbintl.so" "$stock/intl/fbintl.conf" "$work/root/intl/"
printf 'nv_sec = "%s/nv_sec.db"\nnv = "%s/nv.db"\n{\n  SecurityDatabase = nv_sec\n}\n' "$folder" "$folder" \
  > "$work/root/databases.conf"
sql_path() { printf "'%s'" "${1//\'/\'\'}"; } # a path as an SQL string
{
  echo "SET NAMES UTF8;"
  for name in nv_sec nv nv_img nv_ebay etg_cars etg_parts etg_aw etg_svg; do
    rm -f "$folder/$name.db"
    echo "CREATE DATABASE $(sql_path "$folder/$name.db") PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252;"
    if [ "$name" = nv ]; then
      echo "CREATE TABLE FIRMA (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60));"
      echo "INSERT INTO FIRMA VALUES (1, 'Autohaus Grünwald GmbH');"
      echo "GRANT SELECT ON FIRMA TO PUBLIC;"
    fi
    echo "COMMIT;"
  done
  echo "CONNECT 'nv' USER 'SYSDBA';"
  echo "CREATE USER NORVANO PASSWORD 'demo' USING PLUGIN Srp;"
  echo "COMMIT;"
} > "$work/make.sql"
FIREBIRD="$work/root" FIREBIRD_LOCK="$work/lock" FIREBIRD_TMP="$work" isql-fb -q -b -i "$work/make.sql"
