#!/usr/bin/env bash
# Web benchmarks against twservice on 127.0.0.1 over HTTPS:
#  - a 500 MB download through the product's downloader against curl fetching the same file
#    from the same server in the same run (best of the rounds; the target is at least 0.9);
#  - the whole GetXMLFromInternet round trip with the catalog cached (target under 50 ms).
# bench/web_bench.sh [megabytes] [rounds]   (default: 500 3)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
megabytes=${1:-500}
rounds=${2:-3}
work=$(mktemp -d)
trap 'kill $service 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/repo/files" "$work/product"
cp -r build/examples/repository/html "$work/repo/"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom > "$work/repo/files/big.bin"
cp build/bin/tw_web_bench build/bin/libTarnwellCore.so examples/config.ini "$work/product/"
cp -r examples/machine "$work/machine"
build/bin/twservice --allow-faults --repository "$work/repo" --cert-out "$work/machine/trusted-roots.pem" \
  --url-file "$work/product/TarnwellWebServiceUrls.dat" >"$work/url" 2>"$work/service.log" &
service=$!
for _ in $(seq 50); do [ -s "$work/url" ] && break; sleep 0.1; done
url="$(head -1 "$work/url")/files/big.bin"
export TARNWELL_MACHINE="$work/machine"
best() { sort -n | head -1; }
ours=() theirs=()
for _ in $(seq "$rounds"); do
  rm -f "$work/ours.bin" "$work/curl.bin"
  ours+=("$("$work/product/tw_web_bench" download "$url" "$work/ours.bin" | cut -d' ' -f1)")
  theirs+=("$(curl -s --cacert "$work/machine/trusted-roots.pem" -o "$work/curl.bin" -w '%{time_total}' "$url")")
done
cmp -s "$work/ours.bin" "$work/curl.bin" && echo "both fetched the same $megabytes MB"
o=$(printf "%s\n" "${ours[@]}" | best)
c=$(printf "%s\n" "${theirs[@]}" | best)
python3 -c "print(f'download: ours {$o:.2f} s, curl {$c:.2f} s; throughput ratio (curl time / ours) {$c / $o:.2f}')"
# Resuming: a transfer cut half way (a second service with --cut), then the rest from the first
# service; its request log says how many bytes the rest took.
build/bin/twservice --allow-faults --cut --repository "$work/repo" --cert-out "$work/cut.pem" \
  >"$work/cuturl" 2>/dev/null &
cutter=$!
for _ in $(seq 50); do [ -s "$work/cuturl" ] && break; sleep 0.1; done
cat "$work/cut.pem" >> "$work/machine/trusted-roots.pem"
rm -f "$work/resumed.bin" "$work/resumed.bin.partial"
"$work/product/tw_web_bench" download "$(head -1 "$work/cuturl")/files/big.bin" "$work/resumed.bin" \
  >/dev/null || true
kill $cutter 2>/dev/null || true
kept=$(stat -c %s "$work/resumed.bin.partial")
resumed=$("$work/product/tw_web_bench" download "$url" "$work/resumed.bin" | cut -d' ' -f1)
rest=$(grep "GET /files/big.bin 206" "$work/service.log" | tail -1 | awk '{print $4}')
cmp -s "$work/resumed.bin" "$work/curl.bin" && echo "the resumed file is whole and the same"
python3 -c "print(f'resume after a cut at {100*$kept/($megabytes*1048576):.0f} %: {$rest/1048576:.0f} MB in {$resumed:.2f} s, against {$megabytes} MB in {$o:.2f} s fresh ({100*$resumed/$o:.0f} % of the time)')"
"$work/product/tw_web_bench" soap 20
