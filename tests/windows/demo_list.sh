#!/usr/bin/env bash
# twcmd.exe /LIST on the demo repository under Wine, with the demo board's identity: Wine's
# management data reads /sys/class/dmi/id, so the identity is mounted over it in a private mount
# namespace (root only). Checks that the machine is identified and the catalog read.
# Usage: demo_list.sh <Windows bin folder> <demo repository> <work folder>
set -euo pipefail
bin=$1 repository=$2 work=$3
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "needs root and mount namespaces to give the machine its identity"
  exit 77  # skipped
fi
rm -rf "$work" && mkdir -p "$work/product"
cp "$bin"/twcmd.exe "$bin"/TarnwellCore64.exe "$bin"/*.dll "$work/product/"
cp "$(dirname "$0")/../../examples/config.ini" "$work/product/"
cp -r "$repository" "$work/repository"
cd "$work/product"
set +e
unshare -m bash -c '
  mount -t tmpfs none /sys/class && mkdir -p /sys/class/dmi/id && cd /sys/class/dmi/id &&
  echo Veyra > board_vendor && echo VB-4120 > board_name && echo Veyra > sys_vendor &&
  echo "Vantor D4120" > product_name && echo "V5.0.0.11 R1.12.0 for D4120-A1x" > bios_version &&
  echo 03/12/2015 > bios_date && echo Veyra > bios_vendor && echo 3 > chassis_type &&
  cd "$0" && wine twcmd.exe /LIST </dev/null' "$work/product" >"$work/list.txt" 2>&1
code=$?
set -e
cat "$work/list.txt"
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
grep -q "^System:       Veyra - Vantor D4120" "$work/list.txt" || { echo "not identified"; exit 1; }
grep -q "Driver(s) found" "$work/list.txt" || { echo "no scan"; exit 1; }
