#!/usr/bin/env bash
# Installs the named Debian packages that are missing (apt-get update first, only when needed).
# --with-recommends also installs what they recommend.
set -euo pipefail
recommends=--no-install-recommends
if [ "${1:-}" = --with-recommends ]; then
  recommends=--install-recommends
  shift
fi
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $recommends "${missing[@]}"
fi
