#!/usr/bin/env bash
# The Windows build: cross-builds the core library, twcmd.exe, TarnwellCore64.exe and their tests
# with mingw-w64 and runs the tests under Wine (the port's contract suite, twcmd.exe /? and /E).
# Installs what is missing; the build lands in build-win/, the Wine prefix in build-win/wine.
# --test-only runs the tests of the present build; ctest arguments may follow it (-R twcmd).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev wine wine64 dpkg-dev
  googletest cmake python3 python3-jsonschema)
# Wine with what it recommends: its TLS (WinHTTP over HTTPS) comes from one of those libraries.
bash "$root/scripts/install_packages.sh" --with-recommends "${packages[@]}"

build="$root/build-win"
if [ "${1:-}" != "--test-only" ]; then
  bash scripts/windows-deps.sh "$build/deps"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DTW_WINDOWS_DEPS="$build/deps" -DTW_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTW_LINUX_BUILD_DIR="$root/build"
  cmake --build "$build" -j2
fi

# A prefix of its own at Windows 10, and one wine server for the whole run: without it every
# test process would pay the server's start. Wine's own services are started here, outside
# ctest, so that they do not hold the tests' output open.
# No debugger: a program that faults ends (and its test fails) instead of waiting for one.
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY
# No display: Wine's null graphics driver still makes (hidden) windows, which the session-end
# watch needs. The processes of a new prefix start before that setting, so they are ended.
drivers='HKCU\Software\Wine\Drivers'
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wine winecfg -v win10 >/dev/null 2>&1
  wine reg add "$drivers" /v Graphics /d null /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
fi
wineserver -p </dev/null >/dev/null 2>&1 &
trap 'wineserver -k 2>/dev/null || true' EXIT
wine reg add "$drivers" /v Graphics /d null /f </dev/null >/dev/null 2>&1
cd "$build"
ctest --output-on-failure -j1 --timeout 300 "${@:2}"
