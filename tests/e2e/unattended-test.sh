#!/usr/bin/env bash
# End to end without clicks: the real program built in $1 runs unattended on fresh demo
# machines with neither DISPLAY nor WAYLAND_DISPLAY set, online against the demo update
# server and offline, and every exit code is caused for real. With a Wine prefix as $2,
# the Windows program built in $1 runs under Wine; $3 then names a native build whose
# demo update server serves it.
set -euo pipefail
build="$(cd "$1" && pwd)"
prefix="${2:-}"
native="$(cd "${3:-$build}" && pwd)"
here="$(cd "$(dirname "$0")/../.." && pwd)"
root="$build/e2e-unattended"
rm -rf "$root"
mkdir -p "$root"
# A stand-in installer runs only while this file exists (TVSTUB_HOLD, below): some runs
# hold it there to act while it runs.
hold="$root/installer-hold"
touch "$hold"
# shellcheck source=tests/e2e/checks.sh
source "$(dirname "$0")/checks.sh"
version=$(project_version)
own_lock_folder "$root/lock"
server="" proxy=""
immutable=() # folders a row made immutable: made changeable again at the end, whatever happens
cleanup() {
  for folder in "${immutable[@]}"; do chattr -i "$folder" 2>/dev/null; done
  [ -n "$prefix" ] && "$wineserver" -k 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$proxy" ] && kill "$proxy" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT

run=() exe=""
if [ -n "$prefix" ]; then
  export WINEPREFIX="$prefix" WINEDEBUG=-all
  wine=/usr/lib/wine/wine64
  [ -x "$wine" ] || wine=$(command -v wine64)
  run=("$wine") exe=".exe"
  wineserver="$(dirname "$wine")/wineserver"
  # One server for the whole table, until its end: without it every start boots the prefix
  # anew and every end waits out the server's linger, seconds a run.
  "$wineserver" -p > /dev/null 2>&1
fi
# A path as the program reads it: Wine's programs take Windows paths.
native_path() { if [ -n "$prefix" ]; then windows_path "$1"; else echo "$1"; fi; }
app_folder() { # machine
  if [ -n "$prefix" ]; then echo "$WINEPREFIX/drive_c/Program Files (x86)/Norvano 6"; else echo "$root/$1/programs/Norvano 6"; fi
}

machine() { # name: a fresh demo machine with its package set beside the program
  "$here/demo/make-demo-machine.sh" "$root/$1" "$build" >/dev/null
}

serve() { # machine: moves its package set to a demo update server and points the program there
  local m="$root/$1"
  mkdir -p "$m/served"
  mv -f "$m/program/install.ini"* "$m/program/Packages/"* "$m/served/"
  rm -f "$m/server.env"
  "$native/tests/demo_server" "$m/served" "$m/server.env" > "$m/server.log" 2>&1 &
  server=$!
  wait_for_file "$m/server.env" || fail "the demo update server for $1 did not start"
  # shellcheck disable=SC1090
  source "$m/server.env"
  TVINSTALL_CA_FILE="$(native_path "$TVINSTALL_CA_FILE")"
  export TVINSTALL_CA_FILE
}

installer() { # machine: runs its program with the remaining arguments; prints the exit code
  local m="$root/$1"
  shift
  local status=0
  # Wine keeps its own temporary folder: the log is named instead.
  [ -n "$prefix" ] && set -- "$@" "/LOG=$(native_path "$m/temp/tvinstall.log")"
  # WITH_DISPLAY: a window under Wine needs one (Xvfb's).
  local display=()
  [ -n "${WITH_DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1024x768x24")
  (cd "$m/temp" && env -u DISPLAY -u WAYLAND_DISPLAY TVINSTALL_REGISTRY="$m/registry.reg" TMP="$m/temp" \
    TEMP="$m/temp" timeout 300 "${display[@]}" "${run[@]}" "$m/program/tvinstall$exe" "$@" > "$m/out.txt" 2>&1) || status=$?
  echo "$status"
}

log_has() { # machine, text...
  local m="$root/$1" log="$root/$1/temp/tvinstall.log"
  shift
  for text in "$@"; do grep -qF -- "$text" "$log" || fail "$m: no \"$text\" in the log"; done
}

log_lacks() { # machine, text...
  local m="$root/$1" log="$root/$1/temp/tvinstall.log"
  shift
  for text in "$@"; do grep -qF -- "$text" "$log" && fail "$m: \"$text\" in the log"; done
  return 0
}

# detect machine switches...: /DETECT from a copy of the program with no package set beside
# it; prints the exit code, "|", and what it wrote on standard output. The runs' logs and the
# note of an interrupted run (one is made for the purpose) must stay as they were.
detect() {
  local m="$root/$1" status=0 out before after
  shift
  mkdir -p "$m/bare"
  cp -f "$m/program/tvinstall$exe" "$m/bare/"
  printf 'Beginn 2026-12-01 08:00:00, Befehlszeile: tvinstall /PACKAGE=3\n' > "$m/temp/tvinstall.running"
  before=$(cd "$m/temp" && sha256sum tvinstall.log tvinstall.[0-9].log tvinstall.running 2>/dev/null)
  out=$(cd "$m/temp" && env -u DISPLAY -u WAYLAND_DISPLAY TVINSTALL_REGISTRY="$m/registry.reg" TMP="$m/temp" \
    TEMP="$m/temp" timeout 300 "${run[@]}" "$m/bare/tvinstall$exe" "$@" /DETECT 2> "$m/detect.err") || status=$?
  after=$(cd "$m/temp" && sha256sum tvinstall.log tvinstall.[0-9].log tvinstall.running 2>/dev/null)
  [ "$before" = "$after" ] || fail "/DETECT $*: the runs' logs or the run note changed"
  rm -f "$m/temp/tvinstall.running"
  echo "$status|$out"
}

# expect_detection what ANSWER detect ARGS...: the answer as a management tool reads it:
# installed (exit 0, one line), not installed (exit 0, nothing), cannot tell (1603, a reason
# on standard error), or "refused: WORDS" (1639, the words on standard error), as the
# installation refuses the same switches.
expect_detection() {
  local what="$1" answer="$2" result code out machine="$4"
  shift 2
  result=$("$@")
  code="${result%%|*}" out="${result#*|}"
  out="${out%$'\r'}" # the Windows program ends its line as Windows does
  case "$answer" in
    installed) [ "$code" = 0 ] && [[ "$out" == "Installiert: "*" (Norvano Setup $version)" ]] &&
      [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] ;;
    "not installed") [ "$code" = 0 ] && [ -z "$out" ] ;;
    "cannot tell") [ "$code" = "$(code 1603)" ] && [ -z "$out" ] && [ -s "$root/$machine/detect.err" ] ;;
    "refused: "*) [ "$code" = "$(code 1639)" ] && [ -z "$out" ] &&
      grep -qF -- "${answer#refused: }" "$root/$machine/detect.err" ;;
  esac && echo "ok: /DETECT $what: $answer (${out:-no output})" ||
    fail "/DETECT $what: expected $answer, got exit $code and \"$out\""
}

detect_log_has() { # text...: in the detect machine's detection log
  for text in "$@"; do
    grep -qF -- "$text" "$root/detect/temp/tvinstall-detect.log" || fail "no \"$text\" in the detection log"
  done
}

expect_single_seat() { # machine
  local app
  app="$(app_folder "$1")"
  grep -q "Norvano Single" "$app/Norvano.exe" 2>/dev/null || fail "$1: no single-seat application in $app"
  for db in nv.db nv_sec.db nv_img.db nv_ebay.db; do [ -s "$app/System/db/$db" ] || fail "$1: $db missing"; done
}

no_secrets() { # machine: neither the password nor the Basic credentials in the log
  local log="$root/$1/temp/tvinstall.log" password="kTRAvel57Qor!"
  local basic
  basic=$(printf '%s:%s' "${TVINSTALL_USER:-setup@norvano-setup.example}" "$password" | base64 -w0)
  if grep -qF -e "$password" -e "$basic" -e "Authorization" -e "Cookie" "$log"; then fail "$1: a secret in the log"; fi
}

# Under Wine the application lands in the prefix's real programs folder and registry:
# the next case must find it absent again.
forget_application() {
  [ -n "$prefix" ] || return 0
  "$wine" reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6B2E91A4-3F7D-4C58-9E0A-71D4C2B85F13}_is1' \
    /reg:32 /f >/dev/null 2>&1 || true
  rm -rf "$(app_folder any)"
}

single=(/PACKAGE=1 /TYPE=SINGLE /EDITION=Solan /VERYSILENT)

echo "--- a single seat of edition Solan, offline"
machine offline
expect "offline single seat" 0 "$(installer offline "${single[@]}")"
expect_single_seat offline
log_has offline "Modus: offline" "Installationsprogramm: " "/TYPE=\"Single\"" "endete mit Code 0: Setup was successfully run to completion" \
  "Entpackt: nv.db" "Ende: Exit-Code 0 (Erfolg)"
# A management tool's detection reads the answer from standard output, on Windows too.
expect_detection "of the offline single seat" installed detect offline "${single[@]:0:3}"
# Never an edition guessed: the switches that an installation refuses for want of one.
expect_detection "of a single seat without /EDITION" "refused: Die Einzelplatzversion braucht den Schalter /EDITION." \
  detect offline /PACKAGE=1 /TYPE=SINGLE
expect_detection "of databases without /EDITION" "refused: Die Datenbanken (Paket 3) brauchen den Schalter /EDITION." \
  detect offline /PACKAGE=3
forget_application

echo "--- a single seat of edition Solan, online"
machine online
serve online
expect "online single seat" 0 "$(installer online "${single[@]}")"
expect_single_seat online
log_has online "Modus: online" "HTTP GET https://127.0.0.1:$TV_NGINX_PORT/users/norvano/installation/install.ini: 200" \
  "Download nv_setup.exe" "Entpackt: nv_img.db" "Ende: Exit-Code 0"
no_secrets online
kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
server=""
unset TVINSTALL_SERVER TVINSTALL_LOGIN_URL TVINSTALL_USER TVINSTALL_CA_FILE
forget_application

start_proxy() { # folder, port: a tinyproxy that tunnels to that port only, with Basic authentication
  local d="$1"
  mkdir -p "$d"
  proxy_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'Port %s\nListen 127.0.0.1\nTimeout 30\nLogFile "%s/proxy.log"\nLogLevel Connect\nPidFile "%s/proxy.pid"\nConnectPort %s\nBasicAuth proxyuser Pr0xy-Kennwort\n' \
    "$proxy_port" "$d" "$d" "$2" > "$d/tinyproxy.conf"
  tinyproxy -d -c "$d/tinyproxy.conf" > "$d/out.txt" 2>&1 &
  proxy=$!
  wait_until bash -c "exec 3<>/dev/tcp/127.0.0.1/$proxy_port" 2>/dev/null && return 0
  fail "tinyproxy did not start"
}

echo "--- an offline set made from the server through a proxy (/LAYOUT), kept up to date, installed from"
machine layout
serve layout
served="$root/layout/served"
made="$root/fromlayout/program" # where the next machine's program will be
machine fromlayout
rm -rf "$made"
start_proxy "$root/proxy" "$TV_NGINX_PORT"
expect "layout through the proxy" 0 "$(TVINSTALL_PROXY_PASSWORD=Pr0xy-Kennwort installer layout \
  "/LAYOUT=$(native_path "$made")" "/PROXY=127.0.0.1:$proxy_port" /PROXYUSER=proxyuser)"
log_has layout "Ablauf: Offline-Verzeichnis erstellen (/LAYOUT)" \
  "Verbindung über den Proxy 127.0.0.1:$proxy_port (Schalter /PROXY), mit Anmeldung (Basic)" \
  "Download nv_setup.exe" "Download upd_parts.zip" "Offline-Verzeichnis vollständig: 8 Dateien, 8 geladen" "Ende: Exit-Code 0"
log_lacks layout "Pr0xy-Kennwort" "$(printf 'proxyuser:Pr0xy-Kennwort' | base64 -w0)"
no_secrets layout
grep -qF "CONNECT 127.0.0.1:$TV_NGINX_PORT" "$root/proxy/proxy.log" || fail "the proxy logged no CONNECT"
grep -o 'Offline-Verzeichnis vollständig: .*' "$root/layout/temp/tvinstall.log"
for file in "$served"/*; do
  name=$(basename "$file")
  case "$name" in install.ini*) target="$made/$name" ;; *) target="$made/Packages/$name" ;; esac
  cmp -s "$file" "$target" || fail "layout: $name differs from the server's"
done
[ -x "$made/tvinstall$exe" ] || fail "layout: no program"
kill "$proxy" 2>/dev/null; wait "$proxy" 2>/dev/null || true
proxy=""

echo "ein Notizzettel des Administrators" > "$made/Packages/liesmich.txt"
expect "layout again, nothing changed" 0 "$(installer layout "/LAYOUT=$(native_path "$made")" /PROXY=DIRECT)"
log_has layout "Verbindung direkt (Schalter /PROXY=DIRECT)" "8 Dateien, 0 geladen (0 Bytes), 8 unverändert"
log_lacks layout "Download "
(cd "$root/layout/temp" && echo "neu" > neu.db && zip -q "$served/upd_cars.zip" neu.db)
"$here/demo/sign-package-set.sh" "$build" "$served" 2
cp "$served/install.ini"* "$served/upd_cars.zip" "$TV_NGINX_ROOT_UNIX/users/norvano/installation/"
expect "layout after one archive changed" 0 "$(installer layout "/LAYOUT=$(native_path "$made")" /PROXY=DIRECT)"
log_has layout "Download upd_cars.zip" "8 Dateien, 1 geladen"
log_lacks layout "Download nv_setup.exe" "Download db_base.zip"
cmp -s "$served/upd_cars.zip" "$made/Packages/upd_cars.zip" || fail "layout: the changed archive was not fetched"
cmp -s "$served/install.ini" "$made/install.ini" || fail "layout: the changed manifest was not written"
[ -f "$made/Packages/liesmich.txt" ] || fail "layout: removed a file it did not write"
kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
server=""
unset TVINSTALL_SERVER TVINSTALL_LOGIN_URL TVINSTALL_USER TVINSTALL_CA_FILE
expect "a single seat from the layout, the server gone" 0 "$(installer fromlayout "${single[@]}")"
expect_single_seat fromlayout
log_has fromlayout "Modus: offline" "Ende: Exit-Code 0"
forget_application

echo "--- each exit code"
machine codes
m="$root/codes"
expect "unknown switch" "$(code 1639)" "$(installer codes /PACKAGE=3 /VERYSILENT /FOO)"
grep -qF 'Unbekannter Schalter: "/FOO"' "$m/out.txt" || [ -n "$prefix" ] || fail "no message naming /FOO"
# A windowed program has no standard error: the log says why it ended.
log_has codes 'Unbekannter Schalter: "/FOO"' "Ende: Exit-Code 1639 (ungültige Befehlszeile)"
expect "unknown edition" "$(code 1639)" "$(installer codes /PACKAGE=3 /EDITION=Gold /VERYSILENT)"
log_has codes 'Unbekannte Edition: "Gold"' "Ende: Exit-Code 1639"

# Switches that cannot succeed are refused before anything is fetched, run or unpacked.
refused() { # what, message, arguments...
  local what="$1" message="$2"
  shift 2
  expect "$what" "$(code 1639)" "$(installer codes "$@" /VERYSILENT)"
  log_has codes "$message" "Ende: Exit-Code 1639"
  log_lacks codes "Installationsprogramm:" "Entpackt:" "Download "
}
refused "a single seat without /EDITION" "Die Einzelplatzversion braucht den Schalter /EDITION" /PACKAGE=1 /TYPE=SINGLE
# A switch the package does not use: a single seat's databases come with its application only.
refused "single-seat databases through package 3" "Der Schalter /TYPE gilt nur für Paket 1." \
  /PACKAGE=3 /TYPE=SINGLE /EDITION=Solan
refused "an edition for the server" "Der Schalter /EDITION gilt nicht für Paket 2." /PACKAGE=2 /EDITION=Solan
refused "a data update without /EDITION" "Das Datenupdate (Paket 4) braucht den Schalter /EDITION" \
  /PACKAGE=4 "/DIR=$(native_path "$m/data/refused")"
refused "databases without /EDITION" \
  "Die Datenbanken (Paket 3) brauchen den Schalter /EDITION (Editionen mit Datenbanken: Brisa, Solan, Tavik)." \
  /PACKAGE=3 "/DIR=$(native_path "$m/data/refused")"
refused "a relative /DIR" "(kein vollständiger Pfad): \"Daten\"" /PACKAGE=3 /EDITION=Solan /DIR=Daten
refused "a /DIR that Windows cannot hold" "ein Name, den Windows nicht speichern kann: Sol?an" \
  /PACKAGE=3 /EDITION=Solan "/DIR=$(native_path "$m/data/Sol?an")"
refused "a repeated switch" "Der Schalter /EDITION ist mehrfach angegeben." /PACKAGE=3 /EDITION=Solan /EDITION=Tavik
[ -e "$(app_folder codes)" ] && fail "a refused run installed the application"
[ -n "$(ls -A "$m/data")" ] && fail "a refused run made a data folder"

mv "$m/program/install.ini" "$m/install.ini.away"
expect "no package source" "$(code 1612)" "$(TVINSTALL_SERVER=127.0.0.1:9 installer codes "${single[@]}")"
log_has codes "Ende: Exit-Code 1612 (keine Paketquelle)"
mkdir -p "$m/share"
mv "$m/install.ini.away" "$m/share/install.ini"
[ ! -f "$m/program/install.ini.sig" ] || mv "$m/program/install.ini.sig" "$m/share/"
mv "$m/program/Packages" "$m/share/Packages"
expect "an offline set elsewhere (/SOURCE)" 0 \
  "$(installer codes /PACKAGE=3 /EDITION=Solan "/DIR=$(native_path "$m/data/share")" "/SOURCE=$(native_path "$m/share")" /VERYSILENT)"
[ -s "$m/data/share/nv_img.db" ] || fail "/SOURCE: nothing unpacked"
log_has codes "Pakete in $(native_path "$m/share/Packages")"
mv "$m/share/install.ini"* "$m/program/"
mv "$m/share/Packages" "$m/program/Packages"

expect "installer failure" "$(code 1603)" "$(TVSTUB_EXIT_CODE=4 installer codes /PACKAGE=5 /VERYSILENT)"
log_has codes "endete mit Code 4: A fatal error occurred during the actual installation" "Ende: Exit-Code 1603"
if [ -n "$prefix" ]; then # a POSIX child's exit status cannot hold 3010
  expect "restart needed" "$(code 3010)" "$(TVSTUB_EXIT_CODE=3010 installer codes /PACKAGE=5 /VERYSILENT)"
  log_has codes "endete mit Code 3010: A restart is required" "Der Rechner muss neu gestartet werden" \
    "Ende: Exit-Code 3010 (Erfolg, der Rechner muss neu gestartet werden)"
fi

mv "$m/program/Packages/db_images.zip" "$m/db_images.zip.away"
expect "an archive missing" "$(code 1603)" \
  "$(installer codes /PACKAGE=3 /EDITION=Solan "/DIR=$(native_path "$m/data/partial")" /VERYSILENT)"
log_has codes "Die Datei db_images.zip ist nicht vorhanden." "Ende: Exit-Code 1603"
[ -n "$(ls -A "$m/data/partial")" ] && fail "a run with an archive missing wrote files first"
mv "$m/db_images.zip.away" "$m/program/Packages/db_images.zip"

cp "$m/program/Packages/db_base.zip" "$m/db_base.zip.good"
head -c 3000 "$m/db_base.zip.good" > "$m/program/Packages/db_base.zip"
mkdir -p "$m/data/Solan"
expect "damaged archive" "$(code 1603)" "$(installer codes /PACKAGE=3 /EDITION=Solan "/DIR=$(native_path "$m/data/Solan")" /VERYSILENT)"
if [ -f "$build/signing/private.pem" ]; then # a signed set lists sizes: the size refuses it, unread
  log_has codes "Größe von db_base.zip stimmt nicht: erwartet " \
    "Die Datei db_base.zip ist beschädigt oder wurde verändert: sie ist kleiner als im Paketverzeichnis angegeben (3000 statt " \
    "Ende: Exit-Code 1603 (Installation fehlgeschlagen)"
  log_lacks codes "Prüfsumme von db_base.zip"
else
  log_has codes "Prüfsumme von db_base.zip stimmt nicht: erwartet " \
    "Die Datei db_base.zip ist beschädigt oder wurde verändert (Prüfsumme stimmt nicht)." \
    "Ende: Exit-Code 1603 (Installation fehlgeschlagen)"
fi
cp "$m/db_base.zip.good" "$m/program/Packages/db_base.zip"

if [ -f "$build/signing/private.pem" ]; then
  echo "--- a signed package set: a change or a replay is refused before anything runs"
  machine signed
  s="$root/signed/program"
  cp "$s/install.ini" "$root/signed/install.ini.good"
  refused_set() { # what, message
    expect "$1" "$(code 1603)" "$(installer signed "${single[@]}")"
    log_has signed "wird nicht verwendet: $2" "Ende: Exit-Code 1603"
    log_lacks signed "Installationsprogramm:" "Entpackt:"
    cp "$root/signed/install.ini.good" "$s/install.ini"
  }
  printf ' ' >> "$s/install.ini"
  refused_set "a changed byte" "seine Signatur stimmt nicht"
  mv "$s/install.ini.sig" "$root/signed/install.ini.sig.good"
  refused_set "no signature" "es ist nicht signiert (install.ini.sig fehlt)."
  mv "$root/signed/install.ini.sig.good" "$s/install.ini.sig"
  printf '\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvano\\Setup]\r\n"ManifestSerial"="2"\r\n' >> "$root/signed/registry.reg"
  refused_set "a replayed older release" "es ist älter (Serial 1) als das zuletzt auf diesem Rechner verwendete (Serial 2)."
  sed -i 's/"ManifestSerial"="2"/"ManifestSerial"="1"/' "$root/signed/registry.reg"
  publish_verify() { "$build/tvinstall-publish" verify --key "$build/signing/public.pem" "$s" 2>&1; }
  publish_verify > /dev/null || fail "tvinstall-publish verify refused the set as published"

  # A release that cannot be signed changes nothing: the one there stays valid, byte for byte.
  sign_refused() { # what, message, sign arguments...
    local what="$1" message="$2" before
    shift 2
    before=$(sha256sum "$s/install.ini" "$s/install.ini.sig")
    if "$build/tvinstall-publish" sign "$@" "$s" > "$root/signed/sign.txt" 2>&1; then fail "sign $what: accepted"; fi
    grep -qF "$message" "$root/signed/sign.txt" || fail "sign $what: no \"$message\": $(cat "$root/signed/sign.txt")"
    [ "$before" = "$(sha256sum "$s/install.ini" "$s/install.ini.sig")" ] || fail "sign $what: the release changed"
    echo "ok: sign $what: refused, the release unchanged"
  }
  private="$build/signing/private.pem" later=2099-01-01T00:00:00Z
  sign_refused "given the public key" "kein privater Ed25519-Schlüssel" --key "$build/signing/public.pem" --serial 9 --expires "$later"
  sign_refused "with a past expiry" "liegt nicht in der Zukunft" --key "$private" --serial 9 --expires 2020-01-01T00:00:00Z
  sign_refused "with a serial not higher" "ist nicht höher als die des Paketverzeichnisses (1)" --key "$private" --serial 1 --expires "$later"
  sign_refused "with a serial that is no number" "Die Serial \"9x\" ist keine Zahl aus 1 bis 18 Ziffern." \
    --key "$private" --serial 9x --expires "$later"
  sign_refused "with an expiry that is no time" "Das Ablaufdatum \"morgen\" ist keine Zeit in UTC" \
    --key "$private" --serial 9 --expires morgen
  mv "$s/Packages/db_images.zip" "$root/signed/db_images.zip.aside"
  sign_refused "with a listed archive missing" "fehlen: db_images.zip" --key "$private" --serial 9 --expires "$later"
  mv "$root/signed/db_images.zip.aside" "$s/Packages/db_images.zip"
  publish_verify > /dev/null || fail "the release no longer verifies after the refused signs"
  # verify names the key of its command line as such.
  verify_private=$("$build/tvinstall-publish" verify --key "$private" "$s" 2>&1) && fail "verify took the private key"
  [ "$verify_private" = "$private ist kein öffentlicher Ed25519-Schlüssel." ] &&
    echo "ok: verify with the private key: \"$verify_private\"" || fail "verify with the private key: $verify_private"
  # A key pair is replaced only on request: every set signed with the old one would fail.
  keys="$root/signed/keys"
  mkdir -p "$keys"
  cp "$private" "$keys/private.pem"
  before=$(sha256sum < "$keys/private.pem")
  status=0
  keygen=$("$build/tvinstall-publish" keygen "$keys/private.pem" "$keys/public.pem" 2>&1) || status=$?
  expect "keygen over an existing private key" 1 "$status"
  [[ "$keygen" == "$keys/private.pem gibt es schon: "*"Mit --force wird es ersetzt." ]] || fail "keygen's reason: $keygen"
  [ "$before" = "$(sha256sum < "$keys/private.pem")" ] && [ ! -e "$keys/public.pem" ] &&
    echo "ok: keygen refused: the key unchanged, nothing written" || fail "keygen refused but wrote"
  status=0
  "$build/tvinstall-publish" keygen --force "$keys/private.pem" "$keys/public.pem" > /dev/null || status=$?
  expect "keygen --force" 0 "$status"
  [ "$before" != "$(sha256sum < "$keys/private.pem")" ] && [ -s "$keys/public.pem" ] ||
    fail "keygen --force did not replace the pair"

  # A file the signature does not vouch for, or an archive changed after signing: refused
  # before the installer starts or a database is written.
  refused_file() { # what, message: the run is refused and nothing is installed or written
    expect "$1" "$(code 1603)" "$(installer signed "${single[@]}")"
    log_has signed "$2" "Ende: Exit-Code 1603"
    log_lacks signed "Installationsprogramm:" "Entpackt:"
    [ -e "$(app_folder signed)" ] && fail "$1: the application was installed"
    return 0
  }
  unlisted="ist im signierten Paketverzeichnis nicht mit Prüfsumme und Größe aufgeführt und wird nicht verwendet."
  serial=2
  # The publisher signs no set whose lists name a missing archive: the manifest loses the
  # file's digest and size after signing and is signed again as a publisher's fault would.
  for file in nv_setup.exe db_images.zip; do
    "$here/demo/sign-package-set.sh" "$build" "$s" "$serial"
    serial=$((serial + 1))
    sed -i "/^$file=/d" "$s/install.ini"
    { openssl pkeyutl -sign -rawin -inkey "$build/signing/private.pem" -in "$s/install.ini" | base64 -w0; echo; } > "$s/install.ini.sig"
    ! publish_verify > "$root/signed/verify.txt" || fail "tvinstall-publish verify passed a set with $file unlisted"
    grep -qF "$file: nicht im Paketverzeichnis aufgeführt" "$root/signed/verify.txt" || fail "verify did not name $file"
    refused_file "$file not listed by the signed manifest" "Die Datei $file $unlisted"
  done
  "$here/demo/sign-package-set.sh" "$build" "$s" "$serial"
  cp "$s/Packages/db_images.zip" "$root/signed/db_images.zip.good"
  # The same size, one byte other: the digest refuses it.
  python3 -c 'import sys; p = sys.argv[1]; b = bytearray(open(p, "rb").read()); b[len(b) // 2] ^= 0xFF; open(p, "wb").write(b)' \
    "$s/Packages/db_images.zip"
  refused_file "one byte of the second archive changed after signing" "Die Datei db_images.zip ist beschädigt oder wurde verändert (Prüfsumme stimmt nicht)."
  # Another size: refused by it before a byte is read.
  cp "$s/Packages/db_base.zip" "$s/Packages/db_images.zip"
  refused_file "the second archive swapped after signing" "Die Datei db_images.zip ist beschädigt oder wurde verändert: sie ist "
  head -c "$(($(stat -c %s "$root/signed/db_images.zip.good") / 2))" "$root/signed/db_images.zip.good" > "$s/Packages/db_images.zip"
  refused_file "the second archive cut to half" "Die Datei db_images.zip ist beschädigt oder wurde verändert: sie ist kleiner als im Paketverzeichnis angegeben ($(stat -c %s "$s/Packages/db_images.zip") statt $(stat -c %s "$root/signed/db_images.zip.good") Bytes)."
  # Package 3 over a data folder: the first archive is whole, the second not; nothing is written.
  mkdir -p "$root/signed/data"
  echo "live" > "$root/signed/data/nv.db"
  expect "a database run whose second archive was cut" "$(code 1603)" \
    "$(installer signed /PACKAGE=3 /EDITION=Solan "/DIR=$(native_path "$root/signed/data")" /VERYSILENT)"
  [ "$(ls -A "$root/signed/data")" = "nv.db" ] && [ "$(cat "$root/signed/data/nv.db")" = live ] ||
    fail "a database run with a damaged second archive changed the data folder"
  cp "$root/signed/db_images.zip.good" "$s/Packages/db_images.zip"
  expect "the signed set, as published" 0 "$(installer signed "${single[@]}")"
  log_has signed "signiert, Serial $serial, gültig bis "
  forget_application
fi

echo "--- switches that mean what they say: /SOURCE, secrets, names, /LOG"
# Each line: what, expected code, a text of the log, arguments; after each, nothing is
# installed or written and the secret is in no file the run wrote nor on standard error.
secret="Geheim-42x"
bad_switch() { # what, code, log text, arguments...
  local what="$1" expected="$2" text="$3"
  shift 3
  rm -f "$m/temp/tvinstall.log"
  expect "$what" "$(code "$expected")" "$(installer codes "$@" /VERYSILENT)"
  log_has codes "$text" "Ende: Exit-Code $expected"
  log_lacks codes "Installationsprogramm:" "Entpackt:" "Download " "Modus: online"
  if grep -rqF "$secret" "$m/temp" "$m/out.txt" 2>/dev/null; then fail "$what: the password was written"; fi
  return 0
}
mkdir -p "$m/empty"
bad_switch "/SOURCE that does not exist" 1612 "Im Ordner des Schalters /SOURCE liegt kein Paketverzeichnis" \
  /PACKAGE=5 "/SOURCE=$(native_path "$m/nosuchshare")"
bad_switch "/SOURCE without install.ini" 1612 "(der Ordner fehlt, ist leer oder nicht erreichbar): $(native_path "$m/empty")" \
  /PACKAGE=5 "/SOURCE=$(native_path "$m/empty")"
bad_switch "a misspelt password switch" 1639 'Unbekannter Schalter: "/PROXYPASWORD=***"' /PACKAGE=5 "/PROXYPASWORD=$secret"
bad_switch "a password switch with a colon" 1639 'Unbekannter Schalter: "/PROXYPASSWORD:***"' /PACKAGE=5 "/PROXYPASSWORD:$secret"
if [ -z "$prefix" ]; then # a backslash is a separator on Windows
  bad_switch "a /DIR with a trailing backslash" 1639 'ein Name, den Windows nicht speichern kann: D76\' \
    /PACKAGE=3 /EDITION=Solan "/DIR=$m/data/D76\\"
  [ -e "$m/data/D76\\" ] && fail "a folder named with a backslash was made"
  bad_switch "a /LOG with a backslash in a name" 1639 'ein Name, den Windows nicht speichern kann: a\b.log' \
    /PACKAGE=5 "/LOG=$m/temp/a\\b.log"
fi
if [ -z "$prefix" ]; then # under Wine the harness names /LOG itself
  rm -f "$m/temp/tvinstall.log"
  expect "a /LOG that cannot be written" 0 "$(installer codes /PACKAGE=5 /VERYSILENT "/LOG=$m/nowhere/setup.log")"
  log_has codes "Das Protokoll $m/nowhere/setup.log (/LOG) kann nicht geschrieben werden; es steht stattdessen in" "Ende: Exit-Code 0"
  grep -qF "es steht stattdessen in" "$m/out.txt" || fail "no word of the log's place on standard error"
fi

echo "--- secrets in every spelling, names and their length, refusals said aloud"
# Each line: what, expected code, a text of standard output or error, an environment
# setting ("-" for none), arguments. After each: a run that does not end in 0 ends its
# output with one line of its code, its reason and its log; the secret is in no file the
# run wrote, nor in its output, nor in a stand-in installer's environment; an installer's
# command line holds it only where it is that installer's own (the server's password).
stub_log="$root/stub.log" stub_env="$root/stub.env"
told() { # what, code, text, environment, arguments...
  local what="$1" expected="$2" text="$3" environment="$4" status
  shift 4
  rm -f "$m/temp/tvinstall.log" "$stub_log" "$stub_env"
  local settings=(TVSTUB_LOG="$(native_path "$stub_log")" TVSTUB_ENVIRONMENT="$(native_path "$stub_env")")
  [ "$environment" = - ] || settings+=("$environment")
  status=$(export "${settings[@]}" && installer codes "$@") # the settings end with the subshell
  expect "$what" "$(code "$expected")" "$status"
  [ -z "$text" ] || grep -qF -- "$text" "$m/out.txt" || fail "$what: no \"$text\" in the output"
  if [ "$expected" != 0 ]; then
    tail -n 1 "$m/out.txt" | grep -q "^Exit-Code $expected (.*: .* | Protokoll: " ||
      fail "$what: the last line of its output is not its exit line: $(tail -n 1 "$m/out.txt")"
  fi
  [ -s "$m/out.txt" ] && echo "    $(tail -n 1 "$m/out.txt")" # what a caller reads last
  if grep -rqF "$secret" "$m/temp" "$m/out.txt" "$m/registry.reg" "$stub_env" 2>/dev/null; then
    fail "$what: the secret was written"
  fi
  if [ -f "$stub_log" ] && grep -qF "$secret" "$stub_log" && [[ "$what" != *"server's password"* ]]; then
    fail "$what: the secret reached an installer's command line"
  fi
  return 0
}
long=$(printf 'd%.0s' $(seq 1 300))
told "password switch, -" 1639 'Unbekannter Schalter: "-PROXYPASSWORD=***"' - /PACKAGE=5 "-PROXYPASSWORD=$secret" /VERYSILENT
told "password switch, --" 1639 'Unbekannter Schalter: "--proxy-password=***"' - /PACKAGE=5 "--proxy-password=$secret" /VERYSILENT
told "password switch, _" 1639 'Unbekannter Schalter: "/PROXY_PASSWORD=***"' - /PACKAGE=5 "/PROXY_PASSWORD=$secret" /VERYSILENT
told "password switch, blanks around =" 1639 'Unbekannter Schalter: "/PROXYPASSWORD = ***"' - /PACKAGE=5 "/PROXYPASSWORD = $secret" /VERYSILENT
told "password switch, a blank in its name" 1639 'Unbekannter Schalter: "/Proxy Password=***"' - /PACKAGE=5 "/Proxy Password=$secret" /VERYSILENT
told "password as the next argument" 1639 "Ungültiger Wert für den Schalter /PROXYPASSWORD" - /PACKAGE=5 /PROXYPASSWORD "$secret" /VERYSILENT
log_has codes "/PROXYPASSWORD *** /VERYSILENT"
told "a proxy URL with a password" 1639 "http://max:***@127.0.0.1:3128" - /PACKAGE=5 "/PROXY=http://max:$secret@127.0.0.1:3128" /VERYSILENT
told "https_proxy with a password, offline" 0 "" "https_proxy=http://max:$secret@127.0.0.1:9" /PACKAGE=5 /VERYSILENT
grep -qF "https_proxy=http://127.0.0.1:9" "$stub_env" || fail "the installer did not get the proxy without its login"
told "the proxy's password as a switch" 0 "" - /PACKAGE=5 /PROXY=127.0.0.1:9 /PROXYUSER=max "/PROXYPASSWORD=$secret" /VERYSILENT
told "the server's password as a switch" 0 "" - /PACKAGE=2 "/SYSDBAPASSWORD=$secret" /VERYSILENT
grep -qF "/SYSDBAPASSWORD=$secret" "$stub_log" || fail "the server installer did not get the site's password"
log_has codes '/SYSDBAPASSWORD="***"'
told "the server's password from the environment" 0 "" "TVINSTALL_SYSDBA_PASSWORD=$secret" /PACKAGE=2 /VERYSILENT
grep -qF "/SYSDBAPASSWORD=$secret" "$stub_log" || fail "the server installer did not get the variable's password"
grep -qF "TVINSTALL_SYSDBA_PASSWORD" "$stub_env" && fail "the server installer inherited the password's variable"
told "the server's password on another package" 1639 "Der Schalter /SYSDBAPASSWORD gilt nur für Paket 2." - /PACKAGE=5 "/SYSDBAPASSWORD=$secret" /VERYSILENT
told "a /DIR of 300 characters" 1639 "(länger als 247 Zeichen)" - /PACKAGE=3 /EDITION=Solan "/DIR=$(native_path "$m/$long")" /VERYSILENT
told "a /LAYOUT of 300 characters, refused before the server" 1639 "(länger als 247 Zeichen)" - "/LAYOUT=$(native_path "$m/$long")"
log_lacks codes "Modus: online" "HTTP GET"
told "a data update without /DIR" 1639 "Exit-Code 1639" - /PACKAGE=4 /EDITION=Solan /VERYSILENT
told "--version" 0 "Norvano Setup $version" - --version /VERYSILENT
[ "$(grep -c . "$m/out.txt")" = 1 ] || fail "--version printed more than its line: $(cat "$m/out.txt")"
touch "$m/afile"
told "a /DIR the system refuses" 1603 "konnte nicht angelegt werden. Grund: " - /PACKAGE=3 /EDITION=Solan "/DIR=$(native_path "$m/afile/sub")" /VERYSILENT
# An installer's folder is checked as the databases' one is, before anything is fetched: the
# system's reason, and no installer started.
folder_refused() { # what, text, arguments...
  local what="$1" text="$2"
  shift 2
  told "$what" 1603 "$text" - "$@" /VERYSILENT
  [ ! -e "$stub_log" ] || fail "$what: an installer was started"
  log_lacks codes "Download " "Installationsprogramm:"
}
folder_refused "package 1: a /DIR that is a file" "konnte nicht angelegt werden. Grund: " \
  /PACKAGE=1 /TYPE=CLIENT "/DIR=$(native_path "$m/afile")"
folder_refused "package 2: a /DIR below a file" "konnte nicht angelegt werden. Grund: " /PACKAGE=2 "/DIR=$(native_path "$m/afile/sub")"
folder_refused "package 5: a /DIR that is a file" "konnte nicht angelegt werden. Grund: " /PACKAGE=5 "/DIR=$(native_path "$m/afile")"
# Every file of folder $1 with its digest, for a folder that must stay byte for byte unchanged.
contents_of() { (cd "$1" && find . -type f | sort | xargs md5sum); }
mkdir -p "$m/readonly"
if chattr +i "$m/readonly" 2>/dev/null; then # a folder that takes no new entry, as on a read-only medium
  immutable+=("$m/readonly")
  folder_refused "package 5: a /DIR that takes no new file" "kann nicht geschrieben werden. Grund: " \
    /PACKAGE=5 "/DIR=$(native_path "$m/readonly")"
  folder_refused "package 2: a /DIR to be made in a folder that takes none" "konnte nicht angelegt werden. Grund: " \
    /PACKAGE=2 "/DIR=$(native_path "$m/readonly/Firebird 3")"
  # A database folder that takes no file, and a database the file system will not replace:
  # each reason is said once, in the list and so in the exit line.
  reason_once() { # what
    [ "$(tail -n 1 "$m/out.txt" | grep -o "wurde nicht entpackt" | wc -l)" = 1 ] ||
      fail "$1: the exit line does not give its reason once: $(tail -n 1 "$m/out.txt")"
  }
  told "databases into a folder that takes no file" 1603 "Datei nv_sec.db wurde nicht entpackt" - \
    /PACKAGE=3 /EDITION=Solan "/DIR=$(native_path "$m/readonly")" /VERYSILENT
  [ "$(grep -c "Liste der Ergebnisseite: Datei nv_sec.db wurde nicht entpackt" "$m/temp/tvinstall.log")" = 1 ] ||
    fail "the list names nv_sec.db more than once"
  mkdir -p "$m/data/held"
  echo old > "$m/data/held/nv_ebay.db"
  chattr +i "$m/data/held/nv_ebay.db"
  immutable+=("$m/data/held/nv_ebay.db")
  : > "$m/data/held/nv_sec.db" # empty, so replaced: moved aside before nv_ebay.db fails
  held_before=$(contents_of "$m/data/held")
  told "a database the file system will not replace" 1603 "Datei nv_ebay.db wurde nicht entpackt" - \
    /PACKAGE=3 /EDITION=Solan "/DIR=$(native_path "$m/data/held")" /VERYSILENT
  reason_once "a database the file system will not replace"
  grep -qF "Keine Datei wurde ersetzt: der Ordner ist wie vor dem Lauf." "$m/out.txt" ||
    fail "a database the file system will not replace: the names were not said to be undone"
  [ "$(contents_of "$m/data/held")" = "$held_before" ] ||
    fail "a database the file system will not replace: the folder changed"
  chattr -i "$m/data/held/nv_ebay.db" "$m/readonly"
else
  echo "left out: this file system cannot make a folder immutable (chattr +i)"
fi
[ -z "$(ls -A "$m/readonly")" ] || fail "the folder check left something in the folder"
if [ -z "$prefix" ]; then
  # A data update over spare-parts databases another process holds open, as a connected
  # user's server does: refused before a byte, the folder byte for byte unchanged, the reason
  # said once; the same command once the file is let go installs the update.
  upd="$m/data/update"
  mkdir -p "$upd"
  for name in etg_cars etg_aw etg_parts etg_svg; do echo "month 1" > "$upd/$name.db"; done
  echo live > "$upd/nv.db" # held too, and never replaced: no reason to refuse
  before=$(contents_of "$upd")
  rm -f "$m/holding"
  # The holder lets go once it gets the lock on let-go, which this shell holds until then.
  exec 9> "$m/let-go"
  flock 9
  (exec 9>&- 3< "$upd/etg_parts.db" 4< "$upd/nv.db" && echo held > "$m/holding" && flock "$m/let-go" true) &
  holder=$!
  wait_for_file "$m/holding" || fail "the holder did not open the databases"
  told "a data update over a database held open" 1603 \
    "Alle Anwender müssen Norvano beenden, denn der Datenbankserver hält sie offen, solange Verbindungen bestehen. An den Datenbanken wurde nichts verändert. Von einem anderen Programm geöffnet: $upd/etg_parts.db |" - \
    /PACKAGE=4 /EDITION=Solan "/DIR=$upd" /VERYSILENT
  [ "$(contents_of "$upd")" = "$before" ] || fail "a data update over a held database changed the folder"
  [ "$(tail -n 1 "$m/out.txt" | grep -o "geöffnet" | wc -l)" = 2 ] ||
    fail "a data update over a held database: the exit line does not give its reason once"
  log_lacks codes "entpackt"
  exec 9>&-
  wait "$holder"
  told "the same data update once the database is let go" 0 "" - /PACKAGE=4 /EDITION=Solan "/DIR=$upd" /VERYSILENT
  [ "$(cat "$upd/etg_parts.db")" != "month 1" ] || fail "the data update let go did not replace etg_parts.db"
  [ "$(cat "$upd/nv.db")" = live ] || fail "the data update replaced the live nv.db"
fi
folder_made=$(native_path "$m/made/by/the/check")
told "package 5: a /DIR that can be made" 0 "" - /PACKAGE=5 "/DIR=$folder_made" /VERYSILENT
[ -f "$m/made/by/the/check/unins000.exe" ] || fail "package 5 did not install into a folder that had to be made"
told "/LAYOUT with /DETECT" 1639 "Der Schalter /DETECT gilt nicht mit /LAYOUT." - "/LAYOUT=$(native_path "$m/layout-detect")" /DETECT
[ ! -e "$m/layout-detect" ] || fail "/LAYOUT with /DETECT made a layout"
if [ -z "$prefix" ]; then # the window with its progress page only: the same last line
  export QT_QPA_PLATFORM=offscreen
  told "/SILENT: an installer's failure" 1603 "endete mit Code 4" TVSTUB_EXIT_CODE=4 /PACKAGE=5 /SILENT
  told "/SILENT: a /DIR the system refuses" 1603 "konnte nicht angelegt werden. Grund: " - \
    /PACKAGE=3 /EDITION=Solan "/DIR=$m/afile/sub" /SILENT
  told "/SILENT: a /SOURCE without a package set" 1612 "/SOURCE" - \
    /PACKAGE=3 /EDITION=Solan "/DIR=$m/data/silent" "/SOURCE=$m/nowhere" /SILENT
  told "/SILENT: an unknown edition" 1639 'Unbekannte Edition: "Foo"' - /PACKAGE=3 /EDITION=Foo "/DIR=$m/data/silent" /SILENT
  told "/SILENT: a data update without /EDITION" 1639 "Das Datenupdate (Paket 4) braucht den Schalter /EDITION" - \
    /PACKAGE=4 "/DIR=$m/data/silent" /SILENT
  unset QT_QPA_PLATFORM
  # A lock that cannot be made proves nothing about another run: nothing is installed.
  told "a lock that cannot be made" 1603 "tvinstall.lock kann nicht angelegt werden: " \
    "TVINSTALL_LOCK_FOLDER=$m/no-such-folder" /PACKAGE=5 /VERYSILENT
  log_has codes "Die Installation wurde nicht begonnen." "Ende: Exit-Code 1603"
  log_lacks codes "Installationsprogramm:"
  # A layout needs the server: with a package set beside the program it never speaks of
  # offline mode.
  told "a /LAYOUT without the server" 1612 "Connect zum Updateserver ist fehlgeschlagen" \
    TVINSTALL_SERVER=127.0.0.1:9 "/LAYOUT=$m/layout-unreached"
  log_lacks codes "Offlinemodus"
fi
if [ -z "$prefix" ]; then # under Wine the harness names /LOG itself
  told "a relative /LOG" 1639 "(kein vollständiger Pfad): \"./rel.log\"" - /PACKAGE=5 /LOG=./rel.log /VERYSILENT
  [ -e "$m/temp/rel.log" ] && fail "a relative /LOG was written"
fi
if [ -z "$prefix" ]; then # on Windows the usage is a message box, which waits for a click
  for help in --help -h "/?"; do
    told "$help" 0 "Norvano Setup: Aufruf" - "$help"
  done
  { "$build/tvinstall-publish" --help > "$root/publish-help.txt" 2>&1 &&
    grep -q "tvinstall-publish" "$root/publish-help.txt"; } || fail "tvinstall-publish --help did not print its usage with exit 0"
  [ "$("$build/tvinstall-publish" --version)" = "tvinstall-publish $version" ] ||
    fail "tvinstall-publish --version did not print its version with exit 0"
fi

echo "--- the database server: its password never in the log"
expect "database server" 0 "$(installer codes /PACKAGE=2 /VERYSILENT)"
log_has codes '/SYSDBAPASSWORD="***"'
for log in "$m/temp/"tvinstall*.log; do
  grep -qF "qb4-KT29vz" "$log" && fail "the SYSDBA password in $log"
  [ -n "$prefix" ] || [ "$(stat -c %a "$log")" = 600 ] || fail "$log is readable by others"
done

if [ -z "$prefix" ]; then # the window with its progress page only, closing by itself
  expect "silent database run" 0 \
    "$(QT_QPA_PLATFORM=offscreen installer codes /PACKAGE=3 /EDITION=Solan "/DIR=$m/data/new" /SILENT)"
  [ -s "$m/data/new/nv_img.db" ] || fail "the silent run unpacked nothing"
  log_has codes "Ablauf: nur Fortschritt (/SILENT)" "Meldung (nicht angezeigt): " "Möchten sie den Ordner neu anlegen ? -> Ja"
  expect "/SILENT without a display" "$(code 1639)" \
    "$(unset QT_QPA_PLATFORM; installer codes /PACKAGE=3 /EDITION=Solan "/DIR=$m/data/new" /SILENT)"
  log_has codes "Für eine Installation ohne Fenster verwenden Sie /VERYSILENT." "Ende: Exit-Code 1639"
fi

start_in_background() { # file for the exit code, arguments of installer...: returns at once
  local code="$1"
  shift
  rm -f "$root/$1/temp/tvinstall.log" # the wait below reads the new run's log
  (installer "$@" > "$code") &
}

installer_runs() { # machine, program file
  if [ -n "$prefix" ]; then # under Wine the installer's process has a Windows name: the log says when it started
    grep -q "Installationsprogramm:" "$root/$1/temp/tvinstall.log" 2>/dev/null
  else
    pgrep -f "$root/$1/program/Packages/$2" >/dev/null
  fi
}
wait_for_installer() { # machine, program file: until its installer runs
  wait_until installer_runs "$1" "$2" || fail "$1: $2 did not start"
}
# The stand-in installers of the runs below wait until the test releases them, so that
# what happens while one runs never races its end.
export TVSTUB_HOLD
TVSTUB_HOLD=$(native_path "$hold")
release_installer() { touch "$hold"; }
hold_installer() { rm -f "$hold"; }

echo "--- a stop request and a second start, while an installer runs"
# The installer cannot be stopped halfway: the wizard waits for it, logs its end, keeps
# the machine's one installation to itself meanwhile, and ends as aborted.
for signal in TERM HUP; do
  hold_installer
  start_in_background "$root/first.code" codes /PACKAGE=5 /VERYSILENT
  first=$!
  wait_for_installer codes st_setup
  expect "second start" "$(code 1618)" "$(installer codes /PACKAGE=5 /VERYSILENT)"
  if [ -z "$prefix" ]; then
    # The note of the run under way holds its command line: private, as the logs are.
    [ "$(stat -c %a "$m/temp/tvinstall.running")" = 600 ] || fail "the run note is readable by others"
    pkill "-$signal" -f "$m/program/tvinstall /PACKAGE=5" || fail "no running wizard to stop"
    wait_until grep -q "aufgefordert, sich zu beenden" "$m/temp/tvinstall.log" || fail "SIG$signal: not taken"
    expect "a start while the stopped one waits for its installer" "$(code 1618)" "$(installer codes /PACKAGE=5 /VERYSILENT)"
    release_installer
    wait "$first"
    pgrep -f "$m/program/Packages/st_setup" >/dev/null && fail "SIG$signal: the installer outlived the wizard"
    expect "stopped by SIG$signal" "$(code 1602)" "$(cat "$root/first.code")"
    log_has codes "aufgefordert, sich zu beenden" "sein Ende wird abgewartet" \
      "Das Installationsprogramm endete mit Code 0" "Ende: Exit-Code 1602 (abgebrochen)"
  else
    release_installer
    wait "$first"
    expect "the first start, left alone" 0 "$(cat "$root/first.code")"
    # Windows' stop request that Wine delivers: the close of the window (taskkill without /F
    # posts WM_CLOSE), here of a /SILENT run's window, hidden while its installer runs.
    # A window belongs to the session of its display: the table's server makes way for
    # that session's own, and comes back after it.
    "$wineserver" -k
    "$wineserver" -w
    hold_installer
    WITH_DISPLAY=1 start_in_background "$root/closed.code" codes /PACKAGE=5 /SILENT
    first=$!
    wait_for_installer codes st_setup
    "$wine" taskkill /IM tvinstall.exe > /dev/null || fail "taskkill found no window of the wizard"
    expect "a start while the closed one waits for its installer" "$(code 1618)" "$(installer codes /PACKAGE=5 /VERYSILENT)"
    release_installer
    wait "$first"
    expect "closed during its installer" "$(code 1602)" "$(cat "$root/closed.code")"
    "$wineserver" -w
    "$wineserver" -p > /dev/null 2>&1
    log_has codes "aufgefordert, sich zu beenden" "sein Ende wird abgewartet" \
      "Das Installationsprogramm endete mit Code 0" "Ende: Exit-Code 1602 (abgebrochen)"
  fi
  # The second start's lines went into the running one's log, which went on after them.
  log_has codes "Auf diesem Rechner läuft bereits eine Installation." "Ende: Exit-Code 1618 (eine andere Installation läuft)"
  [ -n "$prefix" ] && break
done

echo "--- one installation per machine, whatever TMP says"
if [ -n "$prefix" ] || [ -w /run/lock ]; then
  machine other
  hold_installer
  TVINSTALL_LOCK_FOLDER="" start_in_background "$root/first.code" codes /PACKAGE=5 /VERYSILENT
  first=$!
  wait_for_installer codes st_setup
  expect "a second start with another temporary folder" "$(code 1618)" \
    "$(TVINSTALL_LOCK_FOLDER="" installer other /PACKAGE=5 /VERYSILENT)"
  log_has other "Auf diesem Rechner läuft bereits eine Installation." "Ende: Exit-Code 1618"
  release_installer
  wait "$first"
  expect "the first start, left alone" 0 "$(cat "$root/first.code")"
else
  echo "left out: /run/lock cannot be written here, and the temporary folder is each run's own"
fi
if [ -z "$prefix" ]; then
  echo "--- a single seat stopped during its installer, and the line that completes it"
  machine stopped
  hold_installer
  (installer stopped "${single[@]}" > "$root/stopped.code") &
  first=$!
  wait_for_installer stopped nv_setup
  pkill -TERM -f "$root/stopped/program/tvinstall /PACKAGE=1" || fail "no running single seat to stop"
  wait_until grep -q "aufgefordert, sich zu beenden" "$root/stopped/temp/tvinstall.log" || fail "SIGTERM: not taken"
  release_installer
  wait "$first"
  expect "single seat stopped during its installer" "$(code 1602)" "$(cat "$root/stopped.code")"
  log_has stopped "Nicht ausgeführt: die Datenbanken der Einzelplatzversion (Edition Solan: db_base.zip;db_images.zip"
  line=$(grep -o 'Nachholen mit: tvinstall .*' "$root/stopped/temp/tvinstall.log" | head -1)
  [ -n "$line" ] || fail "no command line that completes the single seat"
  # The same command again completes the installation; once more, it only updates.
  expect_detection "of the half single seat" "not installed" detect stopped "${single[@]:0:3}"
  grep -qF "Nicht vorhanden: die Datenbanken der Einzelplatzversion (Edition Solan): kein Vermerk" \
    "$root/stopped/temp/tvinstall-detect.log" || fail "stopped: the detection log does not say what is missing"
  expect "the same command completes the single seat" 0 "$(installer stopped "${single[@]}")"
  log_has stopped "Sie werden nachinstalliert." "Entpackt: nv.db" "Ende: Exit-Code 0"
  expect_single_seat stopped
  expect "the same command once more" 0 "$(installer stopped "${single[@]}")"
  log_lacks stopped "Entpackt:" "nachinstalliert"
  expect_detection "of the whole single seat" installed detect stopped "${single[@]:0:3}"
  eval "set -- ${line#Nachholen mit: tvinstall }"
  expect "the logged command line keeps what is there" 0 "$(installer stopped "$@")"
  expect_single_seat stopped

  echo "--- /DETECT: each package not installed, installed, half installed, and installed again"
  # From a copy of the program with no package set beside it, and no server anywhere: the
  # answer comes from this machine alone. A detection changes neither the runs' logs nor
  # the note of an interrupted run.
  machine detect
  app="$(app_folder detect)"
  fb="$root/detect/programs/Firebird 3"
  mkdir -p "$root/detect/data/u"
  half_single() { : > "$app/System/db/nv_sec.db"; } # an empty file is no database
  half_server() { sed -i '/^RemoteServicePort/d' "$fb/firebird.conf"; }
  half_databases() { rm "$root/detect/data/d/etg_aw.db"; }
  half_update() { : > "$root/detect/data/u/etg_parts.db"; }
  half_stockado() { rm "$root/detect/programs/Stockado 6/unins000.exe"; }
  while IFS='|' read -r switches half evidence; do
    read -ra args <<< "$switches"
    expect_detection "$switches, not installed" "not installed" detect detect "${args[@]}"
    expect "$switches" 0 "$(installer detect "${args[@]}" /VERYSILENT)"
    expect_detection "$switches, installed" installed detect detect "${args[@]}"
    "$half"
    expect_detection "$switches, half installed" "not installed" detect detect "${args[@]}"
    detect_log_has "Nicht vorhanden: " "Erkennung: das Paket ist nicht so installiert."
    expect "$switches, again" 0 "$(installer detect "${args[@]}" /VERYSILENT)"
    log_has detect "$evidence"
    expect_detection "$switches, installed again" installed detect detect "${args[@]}"
  done <<EOF_TABLE
/PACKAGE=1 /TYPE=SINGLE /EDITION=Solan|half_single|Ersetzt, da leer: $app/System/db/nv_sec.db
/PACKAGE=2|half_server|Firebird-Konfiguration $fb/firebird.conf: RemoteServicePort "" -> "3050"
/PACKAGE=3 /EDITION=Tavik /DIR=$root/detect/data/d|half_databases|Entpackt: etg_aw.db
/PACKAGE=4 /EDITION=Solan /DIR=$root/detect/data/u|half_update|Entpackt: etg_parts.db
/PACKAGE=5|half_stockado|Ende: Exit-Code 0
EOF_TABLE
  [ -s "$app/System/db/nv_sec.db" ] || fail "the empty nv_sec.db is still empty"
  printf 'etg_aw=/anderswo/etg_aw.db\r\n' >> "$fb/databases.conf"
  expect_detection "databases whose alias points elsewhere" "not installed" \
    detect detect /PACKAGE=3 /EDITION=Tavik "/DIR=$root/detect/data/d"
  detect_log_has "Nicht vorhanden: der Alias etg_aw="
  expect_detection "the databases asked for in another folder" "not installed" \
    detect detect /PACKAGE=3 /EDITION=Tavik "/DIR=$root/detect/data/anderswo"
  # A record that cannot be read: no answer, and why on standard error.
  printf '\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvano\\Setup]\r\n"DatabaseFiles"="nv.db|viele"\r\n' >> "$root/detect/registry.reg"
  expect_detection "a damaged record" "cannot tell" detect detect /PACKAGE=3 /EDITION=Tavik "/DIR=$root/detect/data/d"
  grep -qF "lässt sich nicht feststellen" "$root/detect/detect.err" || fail "a damaged record: no reason on standard error"
fi

if [ -z "$prefix" ]; then # the registry file is the POSIX host's; Windows has its own registry
  echo "--- a registry that cannot be read, or a record that cannot be believed: nobody can tell"
  # Each row damages the registry of a machine with Stockado installed. Detection answers
  # "cannot tell" with the reason; an installation refuses before it begins, with the same
  # reason as its exit line; the registry file stays byte for byte.
  machine registry
  r="$root/registry"
  expect "Stockado on the registry machine" 0 "$(installer registry /PACKAGE=5 /VERYSILENT)"
  cp "$r/registry.reg" "$r/registry.good"
  setup_key='[HKEY_LOCAL_MACHINE\SOFTWARE\Norvano\Setup]'
  while IFS=$'\t' read -r what damage reason; do
    rm -rf "$r/registry.reg"
    cp "$r/registry.good" "$r/registry.reg"
    eval "$damage"
    before=$(ls -ld --time-style=+ "$r/registry.reg"; [ -d "$r/registry.reg" ] || sha256sum "$r/registry.reg")
    expect_detection "$what" "cannot tell" detect registry /PACKAGE=5
    grep -qF -- "$reason" "$r/detect.err" || fail "$what: detection does not say \"$reason\": $(cat "$r/detect.err")"
    rm -f "$stub_log"
    expect "$what: an installation" "$(code 1603)" "$(TVSTUB_LOG="$stub_log" installer registry /PACKAGE=5 /VERYSILENT)"
    last=$(tail -n 1 "$r/out.txt")
    [[ "$last" == "Exit-Code 1603 ("*"$reason"*"Die Installation wurde nicht begonnen."* ]] ||
      fail "$what: the exit line does not give the reason: $last"
    echo "    $last"
    log_has registry "$reason" "Ende: Exit-Code 1603"
    [ ! -e "$stub_log" ] || fail "$what: an installer was started"
    [ "$before" = "$(ls -ld --time-style=+ "$r/registry.reg"; [ -d "$r/registry.reg" ] || sha256sum "$r/registry.reg")" ] ||
      fail "$what: the registry file changed"
  done <<'EOF_TABLE'
random bytes	head -c 4096 /dev/urandom > "$r/registry.reg"	es ist keine Registry-Datei
UTF-16 without a byte-order mark	iconv -f UTF-8 -t UTF-16LE "$r/registry.good" > "$r/registry.reg"	es ist keine Registry-Datei
a folder	rm "$r/registry.reg" && mkdir "$r/registry.reg"	kann nicht gelesen werden: Is a directory
an unterminated quote	printf '%s\r\n"DataUpdateEdition"="Solan\r\n' "$setup_key" >> "$r/registry.reg"	ist fehlerhaft: "DataUpdateEdition"="Solan
an unquoted value	printf '%s\r\n"DataUpdateEdition"=Solan\r\n' "$setup_key" >> "$r/registry.reg"	ist fehlerhaft: "DataUpdateEdition"=Solan
a broken key	printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvano\\Setup\r\n' >> "$r/registry.reg"	ist fehlerhaft: [HKEY_LOCAL_MACHINE
a record naming a path	printf '%s\r\n"DatabaseFiles"="../../../../etc/passwd|1"\r\n' "$setup_key" >> "$r/registry.reg"	"../../../../etc/passwd" ist kein Dateiname
a record naming a device	printf '%s\r\n"DataUpdateFiles"="etg_aw.db|5;CON.db|7"\r\n' "$setup_key" >> "$r/registry.reg"	"CON.db" ist kein Dateiname
EOF_TABLE
  rm -rf "$r/registry.reg"
  : > "$r/registry.reg"
  # An empty file is a machine with nothing written yet: detection answers from the files.
  expect_detection "an empty registry file" installed detect registry /PACKAGE=5 "/DIR=$r/programs/Stockado 6"

  echo "--- the registry file in UTF-8 and in Windows-1252: a folder with umlauts stays itself"
  for encoding in UTF-8 CP1252; do
    name="Mäschine mit Blank #1 $encoding"
    machine "$name"
    u="$root/$name"
    if [ "$encoding" = CP1252 ]; then
      iconv -f UTF-8 -t CP1252 "$u/registry.reg" > "$u/registry.1252"
      mv "$u/registry.1252" "$u/registry.reg"
    fi
    # The application's installer adds its key with the folder to the file.
    expect "a client on a machine in \"$name\"" 0 "$(installer "$name" /PACKAGE=1 /TYPE=CLIENT /VERYSILENT)"
    [ -f "$u/programs/Norvano 6/Norvano.exe" ] || fail "$encoding: the application is not in $u/programs/Norvano 6"
    written=$(iconv -f "$encoding" -t UTF-8 "$u/registry.reg") || fail "$encoding: the registry file is no longer $encoding"
    [[ "$written" == *"\"InstallLocation\"=\"$u/programs/Norvano 6\""* ]] ||
      fail "$encoding: the registry file does not name the folder as it is"
    [[ "$written" != *"Ã"* ]] || fail "$encoding: the registry file holds a garbled name"
    [ "$(head -c 3 "$u/registry.reg" | od -An -tx1 | tr -d ' ')" != efbbbf ] || fail "$encoding: a byte-order mark was added"
    if [ "$encoding" = CP1252 ] && iconv -f UTF-8 -t UTF-8 "$u/registry.reg" > /dev/null 2>&1; then
      fail "the Windows-1252 registry file was written back as UTF-8"
    fi
    expect_detection "the client in \"$name\"" installed detect "$name" /PACKAGE=1 /TYPE=CLIENT
  done
  # The server's files name a data folder with umlauts as the run wrote them: detection reads
  # them alike.
  expect "the server on the machine in \"$name\"" 0 "$(installer "$name" /PACKAGE=2 /VERYSILENT)"
  books=(/PACKAGE=3 /EDITION=Solan "/DIR=$u/data/Bücher")
  expect "databases into a folder with umlauts" 0 "$(installer "$name" "${books[@]}" /VERYSILENT)"
  grep -qF "nv=\"$u/data/Bücher/nv.db\"" "$u/programs/Firebird 3/databases.conf" || fail "no alias of the folder with umlauts"
  expect_detection "databases in a folder with umlauts" installed detect "$name" "${books[@]}"

  echo "--- without TMP and TEMP: the log lies in the system's temporary folder"
  mkdir -p "$m/system-temp" "$m/elsewhere"
  (cd "$m/elsewhere" && env -u TMP -u TEMP -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$m/system-temp" \
    TVINSTALL_REGISTRY="$m/registry.reg" "$m/program/tvinstall" /PACKAGE=9 /VERYSILENT > /dev/null 2>&1) || true
  [ -s "$m/system-temp/tvinstall.log" ] && [ ! -e "$m/elsewhere/tvinstall.log" ] &&
    echo "ok: the log in the system's temporary folder, not in the current one" ||
    fail "without TMP and TEMP the log is not in the system's temporary folder"

  echo "--- package 1 needs its program, not its key alone"
  machine appfile
  expect "a client" 0 "$(installer appfile /PACKAGE=1 /TYPE=CLIENT /VERYSILENT)"
  expect_detection "of the client" installed detect appfile /PACKAGE=1 /TYPE=CLIENT
  rm "$root/appfile/programs/Norvano 6/Norvano.exe"
  expect_detection "of the client without Norvano.exe" "not installed" detect appfile /PACKAGE=1 /TYPE=CLIENT
  grep -qF "Nicht vorhanden: $root/appfile/programs/Norvano 6/Norvano.exe" "$root/appfile/temp/tvinstall-detect.log" ||
    fail "the detection log does not name the missing program"
fi

ls "$m/temp/"tvinstall.[1-5].log >/dev/null 2>&1 || fail "no earlier logs kept"

finish
