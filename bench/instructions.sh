#!/usr/bin/env bash
# Instructions per menu frame, fast and through the reference, counted by callgrind: stable where
# timings wander. Needs valgrind and an optimised vireo-bench (./dev bench builds one).
#   bench/instructions.sh [path/to/vireo-bench]
set -euo pipefail
bench=$(realpath "${1:-build-bench/bin/vireo-bench}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for name in BM_MenuFrame BM_MenuFrameReference; do
  # Only the timed frames are counted: drawMenuFrame is the benchmarks' loop body.
  (cd "$out" && valgrind --tool=callgrind --callgrind-out-file="$out/$name.cg" --collect-atstart=no \
    --toggle-collect='*drawMenuFrame*' "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.05 \
    >/dev/null 2>&1)
  total=$(callgrind_annotate "$out/$name.cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  frames=$(callgrind_annotate --tree=calling --inclusive=yes "$out/$name.cg" 2>/dev/null |
    sed -nE 's/.*> .*drawMenuFrame.*\(([0-9]+)x\).*/\1/p' | head -1)
  printf '%-24s %10d instructions per frame (%d frames)\n' "$name" $((total / frames)) "$frames"
done
