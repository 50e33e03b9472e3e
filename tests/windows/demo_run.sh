#!/usr/bin/env bash
# twcmd.exe on the Windows test machine under Wine: the demo board's identity, devices, drivers
# and applications. Wine's management data reads /sys/class/dmi/id, so the identity is mounted
# over it in a private mount namespace (root only); the devices, their drivers and the
# applications' registry values are imported into the prefix from the demo machine profile
# (machine/make_registry.py), anew for every run.
#
# Modes:
#   list     /LIST prints the package lists of tests/windows/expected/demo-list.txt: the Linux
#            demo's, but for update 3001010, which the demo PC has installed and Wine's list of
#            installed updates (one made-up entry) has not
#   web      /WEB /LIST against twservice over WinHTTP, its certificate trusted through
#            trusted-roots.pem beside twcmd.exe: the same lists
#   install  /DRV /APP installs the INF drivers through the Plug and Play call and the other
#            packages through their setup programs (real processes: cmd.exe, reg.exe, pnputil);
#            a /LIST afterwards finds the applications current
# Each run also writes its run report (/REPORT:, a relative path in the product's folder, a
# path on drive Z: and one on C:), which must follow docs/report.schema.json and agree with
# what the run printed or did.
# Usage: demo_run.sh <mode> <Windows bin folder> <Windows demo repository> <work folder>
#        <machine profile> [<twservice>]
set -euo pipefail
mode=$1 bin=$2 repository=$3 work=$4 profile=$5 twservice=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "needs root and mount namespaces to give the machine its identity"
  exit 77  # skipped
fi
# The product and the repository beside it in a folder whose name Windows' ANSI code page
# cannot spell, as an administrator's share may be named.
rm -rf "$work" && mkdir -p "$work"
product="$work/Veyra Ω ä/product"
mkdir -p "$product"
cp "$bin"/twcmd.exe "$bin"/TarnwellCore64.exe "$bin"/*.dll "$product/"
cp "$here/../../examples/config.ini" "$product/"
cp -r "$repository" "$product/../repository"

# The machine: its registry, and pnputil.exe where the system has none (Wine 8).
# The maker's tree goes first, with what an earlier run's setup programs added to it; nothing
# else of the prefix is deleted.
python3 "$here/machine/make_registry.py" "$profile" "$work/machine.reg" \
  --reset 'HKEY_LOCAL_MACHINE\SOFTWARE\Veyra' --reset 'HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Veyra'
wine regedit /S "Z:$work/machine.reg" </dev/null
system32="$WINEPREFIX/drive_c/windows/system32"
[ -e "$system32/pnputil.exe" ] || cp "$bin/pnputil.exe" "$system32/"

if [ "$mode" = web ]; then
  # Addresses by name: Wine's certificate check matches no IP address of a certificate.
  setsid "$twservice" --repository "$product/../repository" --host-name localhost --allow-faults \
    --cert-out "$product/trusted-roots.pem" \
    --url-file "$product/TarnwellWebServiceUrls.dat" </dev/null >"$work/urls" 2>"$work/service.log" &
  service=$!
  trap 'kill $service 2>/dev/null || true' EXIT
  for _ in $(seq 300); do
    [ -s "$work/urls" ] && break
    sleep 0.1
  done
  [ -s "$work/urls" ] || { cat "$work/service.log"; exit 1; }
fi

# Runs twcmd.exe with the given switches as the demo board; its output lands in $work/<name>.txt.
run() {
  local name=$1
  shift
  set +e
  unshare -m bash -c '
    mount -t tmpfs none /sys/class && mkdir -p /sys/class/dmi/id && cd /sys/class/dmi/id &&
    echo Veyra > board_vendor && echo VB-4120 > board_name && echo Veyra > sys_vendor &&
    echo "Vantor D4120" > product_name && echo "V5.0.0.11 R1.12.0 for D4120-A1x" > bios_version &&
    echo 03/12/2015 > bios_date && echo Veyra > bios_vendor && echo 3 > chassis_type &&
    cd "$0" && wine twcmd.exe "$@" </dev/null' "$product" "$@" >"$work/$name.txt" 2>&1
  code=$?
  set -e
  sed -i 's/\r$//' "$work/$name.txt"  # the Windows program ends its lines with CR LF
  echo "\$ twcmd.exe $*"
  cat "$work/$name.txt"
}

# From the scan on: what a run prints about the machine's packages.
lists() { sed -n '/^Collecting system information/,$p' "$work/$1.txt"; }

# A registry value of the test machine, as reg.exe prints it.
value() { wine reg query "$1" /v "$2" </dev/null | tr -d '\r'; }

fail() {
  echo "$1"
  exit 1
}

# The run report <file>: valid against the schema, and <condition> (Python, over the report
# `r` and the printed package lists `offered`, a list of IDs) holds.
report() {
  python3 - "$here/../../docs/report.schema.json" "$1" "$2" "$work/list.txt" <<'PY' ||
import json, os, re, sys
import jsonschema
schema_path, path, condition, listing = sys.argv[1:5]
r = json.load(open(path, encoding="utf-8"))
jsonschema.validate(r, json.load(open(schema_path, encoding="utf-8")))
offered = []
if os.path.exists(listing):
    offered = re.findall(r"^   (\d{7})  ", open(listing, encoding="utf-8").read(), re.M)
if not eval("(" + condition + ")"):
    sys.exit("not so in the report: " + condition + "\n" + json.dumps(r, indent=1)[:4000])
PY
    fail "the run report $1"
}

case $mode in
list | web)
  switches=(/LIST /REPORT:report.json)
  file="$product/report.json"
  if [ "$mode" = web ]; then
    switches=(/WEB /REPORT:"Z:$work/report-web.json" /LIST)
    file="$work/report-web.json"
  fi
  run list "${switches[@]}"
  [ $code -eq 0 ] || fail "exit code $code"
  # The local catalog names maker and model, the service's catalog the model.
  system="Veyra - Vantor D4120"
  [ "$mode" = web ] && system="Vantor D4120"
  grep -q "^System:       $system\$" "$work/list.txt" || fail "not identified"
  diff -u "$here/expected/demo-list.txt" <(lists list | grep -v '^Finished!$') ||
    fail "other package lists than the demo's"
  # What was printed, what the report says: the same packages, and this machine.
  report "$file" "sorted(p['id'] for p in r['packages'] if p['verdict'] == 'offered')
    == sorted(set(offered)) and r['machine']['board'] == 'VB-4120'
    and r['machine']['os']['is64Bit'] and len(r['catalog']['md5']) == 32
    and r['result']['exitCode'] == 0 and r['installs'] == []"
  if [ "$mode" = web ]; then
    report "$file" "r['run']['web'] and r['catalog']['source'] == 'web'
      and r['bios']['verdict'] == 'no-offer'"
  else
    report "$file" "r['run']['arguments'] == ['/LIST', '/REPORT:report.json']
      and r['catalog']['path'].endswith('twmain.xml') and r['bios']['verdict'] == 'web-mode-only'
      and any(p['verdict'] == 'installed-current' for p in r['packages'])
      and [(d['description'], d['class'], d['hardwareId']) for p in r['packages']
        if p['id'] == '1001010' for d in p['devices']] == [('Gigabit Network Connection',
        'Network adapters', 'PCI\\\\VEN_8086&DEV_1502&SUBSYS_11AD1734')]"
  fi
  ;;
install)
  run install /DRV /REPORT:C:\\install-report.json /APP
  [ $code -eq 0 ] || fail "exit code $code"
  # Each installation as the report has it: the INF drivers without a program's exit code, the
  # setup programs' codes, all installed.
  report "$WINEPREFIX/drive_c/install-report.json" "r['run']['mode'] == 'install'
    and [i['id'] for i in r['installs']] == ['1001030', '1001030', '1001050', '1001010',
      '1001040', '2001040', '2001010']
    and all(i['result'] == 'installed' and i['download'] is None for i in r['installs'])
    and [i['exitCode'] for i in r['installs'] if i['id'] == '1001010'] == [None]
    and [i['exitCode'] for i in r['installs'] if i['id'] == '1001050'] == [0]"
  # The network driver came through the Plug and Play call, the graphics driver through its setup
  # program (setup.exe -> cmd.exe -> pnputil.exe -> the same call): each device now bears the
  # name its INF gives it, and its driver key the INF's install section. Wine writes no driver
  # date, version or matching ID, and a wrong InfPath (the old version's text), so the drivers
  # are offered again afterwards; Windows writes all four.
  control='HKLM\SYSTEM\CurrentControlSet'
  while IFS='|' read -r instance name driver; do
    value "$control\Enum\PCI\\$instance" DeviceDesc | grep -q "$name" ||
      fail "no driver from its INF on $instance"
    value "$control\Control\Class\\$driver" InfSection | grep -q 'REG_SZ *Install$' ||
      fail "no INF install section in the driver key of $instance"
  done <<'EOF'
VEN_8086&DEV_1502&SUBSYS_11AD1734\TW0|Veyra Network device|{4d36e972-e325-11ce-bfc1-08002be10318}\0100
VEN_8086&DEV_0152&SUBSYS_11B21734\TW1|Veyra Graphics device|{4d36e968-e325-11ce-bfc1-08002be10318}\0101
EOF
  # The applications' setup programs (setup.exe -> cmd.exe -> reg.exe) registered their versions.
  run after /LIST
  [ $code -eq 0 ] || fail "exit code $code of the second listing"
  grep -q '^0 Application(s) found.$' "$work/after.txt" || fail "the applications are still offered"
  # The log shows the installations' paths as Windows writes them.
  if grep -a 'Tarnwell/' "$product/twcmd.log.xml"; then
    fail "a path in the log with '/'"
  fi
  ;;
esac
# Every package of the catalog has its description in the repository.
if grep -a "Could not find package xml description" "$product/twcmd.log.xml"; then
  fail "descriptions not found"
fi
