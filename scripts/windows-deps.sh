#!/bin/bash
# Fetches the sources of the libraries the Windows build compiles itself (Debian has no mingw
# builds of them): pugixml, and minizip from zlib's contrib. They come as Debian source packages
# through a private source list and package lists, so the machine's apt settings stay as they
# are; nothing of them is kept in the repository. Also copies the header-only JSON library.
# Usage: scripts/windows-deps.sh <folder>   (idempotent)
set -euo pipefail
deps=$(realpath -m "${1:?usage: windows-deps.sh <folder>}")
mkdir -p "$deps"
cd "$deps"
if [ -f pugixml/src/pugixml.cpp ] && [ -f minizip/unzip.c ] && [ -f include/nlohmann/json.hpp ]; then
    exit 0
fi

apt_dir="$deps/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update
rm -rf src && mkdir src && cd src
apt-get "${apt_opts[@]}" -qq source pugixml zlib >/dev/null
cd "$deps"
rm -rf pugixml minizip
mv "$(find src -maxdepth 1 -type d -name 'pugixml-*' | head -1)" pugixml
cp -r "$(find src -maxdepth 1 -type d -name 'zlib-*' | head -1)/contrib/minizip" minizip
rm -rf src
mkdir -p include
cp -r /usr/include/nlohmann include/
echo "Windows build sources in $deps: pugixml, minizip, nlohmann"
