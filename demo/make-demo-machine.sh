#!/usr/bin/env bash
# Lays out a demo machine in folder $1 for the wizard built in $2: the program with
# "install.ini" beside it and the package set in Packages/ (stand-in installers under
# their real names, demo database archives), a registry file, a programs folder and a
# temporary folder. Nothing outside the folder is touched.
set -euo pipefail
machine="$1"
build="$2"
mkdir -p "$machine/program/Packages" "$machine/programs" "$machine/temp" "$machine/data"
rm -f "$machine/server.env"
# A Windows build brings its programs with their .exe names.
exe=""
[ -f "$build/tvinstall.exe" ] && exe=".exe"
cp "$build/tvinstall$exe" "$machine/program/tvinstall$exe"
# The tour program, which clicks through the window by itself, lies beside it.
cp "$build/tvinstall-tour$exe" "$machine/program/tvinstall-tour$exe"
for name in nv_setup.exe nv_update.exe fb32.exe st_setup.exe; do
  cp "$build/tests/stub_installer$exe" "$machine/program/Packages/$name"
done

# Kept from an earlier run, so a second start finds what the first installed.
[ -f "$machine/registry.reg" ] || cat > "$machine/registry.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]
"ProgramFilesDir"="$machine/programs"
REG

# Demo databases: the eight files of the alias table, real Firebird 3 databases, made once
# per build (again when their script changes).
if [ -f "$machine/served/db_base.zip" ]; then
  mv -f "$machine/served/"*.zip "$machine/program/Packages/"  # from an earlier online demo
fi
if [ ! -f "$machine/program/Packages/db_base.zip" ]; then
  databases="$build/firebird-databases"
  stamp=$(sha256sum "$(dirname "$0")/make-firebird-databases.sh" | cut -c1-16)
  ( # tests lay out machines side by side: one makes them, the others wait
    flock 9
    if [ "$(cat "$databases/stamp" 2>/dev/null)" != "$stamp" ]; then
      rm -rf "$databases"
      "$(dirname "$0")/make-firebird-databases.sh" "$databases/files"
      echo "$stamp" > "$databases/stamp"
    fi
  ) 9> "$build/firebird-databases.lock"
  work="$machine/temp/demo-db"
  rm -rf "$work" && mkdir -p "$work/base" "$work/images" "$work/parts"
  cp "$databases/files/"{nv_sec,nv}.db "$work/base/"
  cp "$databases/files/"{nv_img,nv_ebay}.db "$work/images/"
  cp "$databases/files/"etg_*.db "$work/parts/"
  (cd "$work/base" && zip -q -r "$machine/program/Packages/db_base.zip" .)
  (cd "$work/images" && zip -q -r "$machine/program/Packages/db_images.zip" .)
  (cd "$work/parts" && zip -q "$machine/program/Packages/upd_cars.zip" etg_cars.db etg_aw.db)
  (cd "$work/parts" && zip -q "$machine/program/Packages/upd_parts.zip" etg_parts.db etg_svg.db)
  rm -rf "$work"
fi

cat > "$machine/program/install.ini" <<'INI'
[DBFileListSingle]
Solan=db_base.zip;db_images.zip
Tavik=db_base.zip;db_images.zip;upd_parts.zip

[DBFileListClient]
Brisa=db_base.zip
Solan=db_base.zip;db_images.zip
Tavik=db_base.zip;db_images.zip;upd_cars.zip;upd_parts.zip

[UpdFileList]
Brisa=upd_parts.zip
Solan=upd_cars.zip;upd_parts.zip
Tavik=upd_cars.zip;upd_parts.zip

[UpdFileDescr]
Brisa=Ersatzteile
Solan=Fahrzeuge und Arbeitswerte;Ersatzteile mit Abbildungen
Tavik=Fahrzeuge und Arbeitswerte;Ersatzteile mit Abbildungen

INI
# Each package file's digest, checked before it is run or unpacked; signed where the
# build trusts a key of its own.
"$(dirname "$0")/sign-package-set.sh" "$build" "$machine/program"
