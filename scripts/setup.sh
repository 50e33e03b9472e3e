#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with; only what is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libpugixml-dev libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libcpp-httplib-dev libsqlite3-dev
  qt6-base-dev qt6-tools-dev qt6-l10n-tools
  xvfb xauth fonts-dejavu-core clang clang-format time tinyproxy
  python3-jsonschema
)
bash "$(dirname "$0")/install_packages.sh" "${packages[@]}"
