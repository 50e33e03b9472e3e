#!/usr/bin/env bash
# The extraction benchmark: the product's extraction of a 200 MB package of a few thousand files
# against `unzip -q -o` of the same archive into an empty folder, side by side in one run.
# bench/extract_bench.sh [megabytes] [files] [rounds]   (default: 200 3000 3)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
megabytes=${1:-200}
files=${2:-3000}
rounds=${3:-3}
command -v unzip >/dev/null || { echo "unzip is needed: apt-get install unzip" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/generate_package.py "$work/package.zip" --megabytes "$megabytes" --files "$files"
echo "archive: $(du -m "$work/package.zip" | cut -f1) MB, $files files, $megabytes MB unpacked"
cat "$work/package.zip" >/dev/null  # into the page cache for both
best() { sort -n | head -1; }
ours=() theirs=()
for round in $(seq "$rounds"); do
  rm -rf "$work/ours" "$work/theirs"
  mkdir "$work/ours" "$work/theirs"
  t=$( { /usr/bin/time -f "%e" build/bin/tw_extract "$work/package.zip" "$work/ours/pkg"; } 2>&1 | tail -1)
  ours+=("$t")
  t=$( { /usr/bin/time -f "%e" unzip -q -o "$work/package.zip" -d "$work/theirs"; } 2>&1 | tail -1)
  theirs+=("$t")
done
diff -r "$work/ours/pkg" "$work/theirs" >/dev/null && echo "both extracted the same files"
o=$(printf "%s\n" "${ours[@]}" | best)
u=$(printf "%s\n" "${theirs[@]}" | best)
printf "tw_extract: %s s   unzip -q -o: %s s   ratio (unzip / ours, >= 1 means at least as fast): %s\n" \
  "$o" "$u" "$(python3 -c "print(f'{$u / max($o, 0.001):.2f}')")"
