#!/usr/bin/env bash
# Instructions per menu frame (whole, through the reference, idle by damage, and idle and while
# scrolling on cards of 50 and 5,000 overlays), counted by
# callgrind: stable where timings wander. Needs valgrind and an optimised vireo-bench (./dev bench
# builds one).
#   bench/instructions.sh [path/to/vireo-bench]
set -euo pipefail
bench=$(realpath "${1:-build-bench/bin/vireo-bench}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Each benchmark and the function that draws its timed frames, the only code counted.
for pair in BM_MenuFrame:drawMenuFrame BM_MenuFrameReference:drawMenuFrame BM_MenuIdleFrame:drawIdleFrame \
  BM_MenuIdleFrame/50:drawIdleFrame BM_MenuIdleFrame/5000:drawIdleFrame \
  BM_MenuScrollFrame/50:drawScrollFrame BM_MenuScrollFrame/5000:drawScrollFrame; do
  name=${pair%%:*} body=${pair#*:} file=${name//\//-}
  (cd "$out" && valgrind --tool=callgrind --callgrind-out-file="$out/$file.cg" --collect-atstart=no \
    --toggle-collect="*$body*" "$bench" --benchmark_filter="^$name(/[a-z_]+|\$)" --benchmark_min_time=0.05 \
    >/dev/null 2>&1)
  total=$(callgrind_annotate "$out/$file.cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  frames=$(callgrind_annotate --tree=calling --inclusive=yes "$out/$file.cg" 2>/dev/null |
    sed -nE "s/.*> .*$body.*\(([0-9,]+)x\).*/\1/p" | head -1 | tr -d ,)
  printf '%-24s %10d instructions per frame (%d frames)\n' "$name" $((total / frames)) "$frames"
done
