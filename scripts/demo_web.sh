#!/usr/bin/env bash
# Web mode on the demo machine: starts twservice on the demo repository (HTTPS on 127.0.0.1,
# trusted by the demo machine through its trusted-roots.pem, named by the product's endpoint
# file), runs twcmd /WEB /LIST, and stops the service.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
demo=build/demo-web
rm -rf "$demo"
mkdir -p "$demo/product"
cp build/bin/twcmd build/bin/libTarnwellCore.so build/bin/TarnwellCore64 build/bin/twsimtool \
  "$demo/product/"
cp examples/config.ini "$demo/product/"
cp -r examples/machine "$demo/machine"
build/bin/twservice --repository build/examples/repository \
  --cert-out "$demo/machine/trusted-roots.pem" \
  --url-file "$demo/product/TarnwellWebServiceUrls.dat" \
  --database "$demo/sessions.db" >"$demo/service.url" 2>"$demo/service.log" &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$demo/service.url" ] && break; sleep 0.1; done
echo "twservice: $(head -1 "$demo/service.url")"
export TARNWELL_MACHINE="$PWD/$demo/machine"
echo "\$ twcmd /WEB /LIST"
set +e
"$demo/product/twcmd" /WEB /LIST
echo "(exit code $?)"
set -e
kill "$service"
wait "$service" 2>/dev/null || true
echo
echo "What the service was asked: $demo/service.log; session reports: $demo/sessions.db"
