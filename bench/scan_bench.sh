#!/usr/bin/env bash
# The scan benchmark: twcmd /LIST on synthetic catalogs against only parsing the same XML files,
# the same listing with its run report (/REPORT), and the repository check (twrepo check) of the
# same repository beside them.
# bench/scan_bench.sh [descriptions ...]   (default: 1000 5000 10000; 400 devices each)
# Each figure is the fastest of BENCH_RUNS runs (default 5), taken in turn: a shared machine's
# timings jump by a third from one run to the next.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 5000 10000)
runs=${BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf "%-12s %-10s %-10s %-8s %-10s %-13s %-14s %-10s\n" descriptions list_s parse_s ratio report_s report_ratio list_peak_MB check_s
for p in "${sizes[@]}"; do
  out="$work/$p"
  python3 bench/generate_catalog.py "$out" --descriptions "$p" --devices 400
  cp build/bin/twcmd build/bin/libTarnwellCore.so "$out/product/"
  export TARNWELL_MACHINE="$out/machine"
  # One warm-up run each, so both read the files from the page cache.
  "$out/product/twcmd" /LIST >/dev/null || true
  build/bin/tw_parse_only "$out/repository/html/xml" >/dev/null
  list_s=99 parse_s=99 report=99 list_kb=0
  for _ in $(seq "$runs"); do
    read -r t kb < <({ /usr/bin/time -f "%e %M" "$out/product/twcmd" /LIST >/dev/null; } 2>&1 | tail -1)
    list_s=$(python3 -c "print(min($list_s, $t))") list_kb=$kb
    read -r t _ < <({ /usr/bin/time -f "%e %M" build/bin/tw_parse_only "$out/repository/html/xml" >/dev/null; } 2>&1 | tail -1)
    parse_s=$(python3 -c "print(min($parse_s, $t))")
    t=$( { /usr/bin/time -f "%e" "$out/product/twcmd" /LIST "/REPORT:$out/report.json" >/dev/null; } 2>&1 | tail -1)
    report=$(python3 -c "print(min($report, $t))")
  done
  check=$( { /usr/bin/time -f "%e" build/bin/twrepo check "$out/repository" >/dev/null || true; } 2>&1 | tail -1)
  ratio=$(python3 -c "print(f'{$list_s / max($parse_s, 0.01):.2f}')")
  report_ratio=$(python3 -c "print(f'{$report / max($parse_s, 0.01):.2f}')")
  printf "%-12s %-10s %-10s %-8s %-10s %-13s %-14s %-10s\n" "$p" "$list_s" "$parse_s" "$ratio" "$report" "$report_ratio" "$((list_kb / 1024))" "$check"
done
