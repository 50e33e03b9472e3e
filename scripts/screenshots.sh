#!/usr/bin/env bash
# Takes the pictures of the Tarnwell window in docs/ under Xvfb: the main window of the demo
# machine at start and after a scan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
xvfb-run -a -s '-screen 0 1280x1024x24' build/bin/tw_gui_screenshot docs
ls -l docs/main-window*.png
