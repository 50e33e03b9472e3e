#!/usr/bin/env bash
# Sets up the machine, builds, and starts the Tarnwell window on a fresh copy of the demo machine
# of examples/ (the product folder, the demo repository beside it and the machine profile, as
# scripts/demo.sh makes them). Without a display the window runs under Xvfb and a picture of it
# after a scan is written to build/demo-gui/main-window.png instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
demo=build/demo-gui
rm -rf "$demo"
mkdir -p "$demo/product"
cp build/bin/Tarnwell build/bin/twcmd build/bin/libTarnwellCore.so build/bin/TarnwellCore64 \
  build/bin/twsimtool "$demo/product/"
cp examples/config.ini "$demo/product/"
cp -r examples/machine "$demo/machine"
cp -r build/examples/repository "$demo/repository"
export TARNWELL_MACHINE="$PWD/$demo/machine"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$demo/product/Tarnwell" "$@"
fi
echo "No display: taking a picture of the window under Xvfb instead."
xvfb-run -a -s '-screen 0 1280x1024x24' build/bin/tw_gui_screenshot "$demo"
echo "The window after a scan of the demo machine: $demo/main-window.png"
