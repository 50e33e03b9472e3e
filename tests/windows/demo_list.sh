#!/usr/bin/env bash
# twcmd.exe /LIST on the demo repository under Wine, with the demo board's identity: Wine's
# management data reads /sys/class/dmi/id, so the identity is mounted over it in a private mount
# namespace (root only). Checks that the machine is identified and the catalog read. With --web,
# the catalog comes from twservice over WinHTTP, its certificate trusted through
# trusted-roots.pem beside twcmd.exe.
# Usage: demo_list.sh <Windows bin folder> <demo repository> <work folder> [--web <twservice>]
set -euo pipefail
bin=$1 repository=$2 work=$3 mode=${4:-} twservice=${5:-}
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "needs root and mount namespaces to give the machine its identity"
  exit 77  # skipped
fi
rm -rf "$work" && mkdir -p "$work/product"
cp "$bin"/twcmd.exe "$bin"/TarnwellCore64.exe "$bin"/*.dll "$work/product/"
cp "$(dirname "$0")/../../examples/config.ini" "$work/product/"
cp -r "$repository" "$work/repository"
switches=/LIST
if [ "$mode" = --web ]; then
  switches="/WEB /LIST"
  # Addresses by name: Wine's certificate check matches no IP address of a certificate.
  setsid "$twservice" --repository "$work/repository" --host-name localhost --allow-faults \
    --cert-out "$work/product/trusted-roots.pem" \
    --url-file "$work/product/TarnwellWebServiceUrls.dat" </dev/null >"$work/urls" 2>"$work/service.log" &
  service=$!
  trap 'kill $service 2>/dev/null || true' EXIT
  for _ in $(seq 300); do
    [ -s "$work/urls" ] && break
    sleep 0.1
  done
  [ -s "$work/urls" ] || { cat "$work/service.log"; exit 1; }
fi
cd "$work/product"
set +e
unshare -m bash -c '
  mount -t tmpfs none /sys/class && mkdir -p /sys/class/dmi/id && cd /sys/class/dmi/id &&
  echo Veyra > board_vendor && echo VB-4120 > board_name && echo Veyra > sys_vendor &&
  echo "Vantor D4120" > product_name && echo "V5.0.0.11 R1.12.0 for D4120-A1x" > bios_version &&
  echo 03/12/2015 > bios_date && echo Veyra > bios_vendor && echo 3 > chassis_type &&
  cd "$0" && wine twcmd.exe $1 </dev/null' "$work/product" "$switches" >"$work/list.txt" 2>&1
code=$?
set -e
sed -i 's/\r$//' "$work/list.txt"  # the Windows program ends its lines with CR LF
cat "$work/list.txt"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
# The local catalog names maker and model, the service's catalog the model.
system="Veyra - Vantor D4120"
[ "$mode" = --web ] && system="Vantor D4120"
grep -q "^System:       $system\$" "$work/list.txt" || { echo "not identified"; exit 1; }
if [ "$mode" = --web ]; then
  grep -q "^Finished!" "$work/list.txt" || { echo "no catalog from the service"; exit 1; }
fi
# Every package of the catalog has its description in the repository.
if grep -a "Could not find package xml description" "$work/product/twcmd.log.xml"; then
  echo "descriptions not found"
  exit 1
fi
grep -q "Driver(s) found" "$work/list.txt" || { echo "no scan"; exit 1; }
