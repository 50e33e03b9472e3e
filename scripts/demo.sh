#!/usr/bin/env bash
# Sets up the machine, builds, and runs twcmd on the demo machine of examples/: a product folder
# with config.ini beside the programs, the demo repository beside it, and a fresh copy of the
# demo machine profile, so the demo never changes examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/product"
cp build/bin/twcmd build/bin/libTarnwellCore.so build/bin/TarnwellCore64 build/bin/twsimtool "$demo/product/"
cp examples/config.ini "$demo/product/"
cp -r examples/machine "$demo/machine"
cp -r build/examples/repository "$demo/repository"
export TARNWELL_MACHINE="$PWD/$demo/machine"
run() {
  echo "\$ twcmd $*"
  set +e
  "$demo/product/twcmd" "$@"
  echo "(exit code $?)"
  set -e
  echo
}
run /?
run /E
run /LIST
# Install what was offered (Windows updates, drivers, applications), then list again: nothing is
# left to do. The machine profile records what it was asked to do in events.log.
run /WIN /DRV /APP
run /LIST
echo "What the machine was asked to do: $demo/machine/events.log"
echo "The XML log of these runs: $demo/product/twcmd.log.xml"
