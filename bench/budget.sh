#!/usr/bin/env bash
# The instruction budget: callgrind counts the instructions of each frame below (deterministic,
# where timings wander) in vireo-bench, and each must stay within its figure in bench/budget.txt.
# A count over its budget fails with the figure and the budget. Lowering a budget is a commit that
# says why; `--print` shows today's counts with the margin, as lines for the file.
#   bench/budget.sh [--print] [path/to/vireo-bench]    (default: build/bin/vireo-bench)
# The figures hold for the build that CI runs: the default preset (RelWithDebInfo) with Debian's
# GCC on x86-64.
set -euo pipefail
cd "$(dirname "$0")/.."
print=0
if [ "${1:-}" = --print ]; then print=1; shift; fi
bench=$(realpath "${1:-build/bin/vireo-bench}")
. bench/hold_budget.sh
command -v valgrind >/dev/null || { echo "budget: valgrind is not installed (./dev deps budget)" >&2; exit 2; }
[ -x "$bench" ] || { echo "budget: no $bench (built with libbenchmark-dev installed)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# NAME, the function whose calls are counted, and how vireo-bench is run (an environment
# assignment or benchmark filter).
FRAMES=(
  "menu-frame drawMenuFrame --benchmark_filter=^BM_MenuFrame(/|$)"
  "menu-idle-frame drawIdleFrame --benchmark_filter=^BM_MenuIdleFrame(/|$)"
  "menu-fade-frame drawFadeFrame --benchmark_filter=^BM_MenuFadeFrame(/|$)"
  "cjk-text-frame drawCjkTextFrame VIREO_BENCH_GLYPH_CACHE_LANGUAGE=zh-CN"
  "menu-open-5000 openMenu --benchmark_filter=^BM_MenuOpen/5000(/|$)"
)

# Instructions per call of $2 in a callgrind run of vireo-bench with $3.
count() {
  local name=$1 body=$2 how=$3 env=() args=(--benchmark_min_time=0.01)
  case $how in --*) args+=("$how") ;; *) env=("$how") ;; esac
  (cd "$out" && env "${env[@]}" valgrind --tool=callgrind --callgrind-out-file="$out/$name.cg" \
    --collect-atstart=no --toggle-collect="*$body*" "$bench" "${args[@]}" >/dev/null 2>&1)
  local total calls
  total=$(callgrind_annotate "$out/$name.cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  calls=$(callgrind_annotate --tree=calling --inclusive=yes "$out/$name.cg" 2>/dev/null |
    sed -nE "s/.*> .*$body.*\(([0-9,]+)x\).*/\1/p" | head -1 | tr -d ,)
  [ -n "$total" ] && [ -n "$calls" ] && [ "$calls" -gt 0 ] || { echo "budget: $name: nothing counted" >&2; return 1; }
  echo $((total / calls))
}

# The counts run side by side, as many as there are processors (each valgrind is one thread).
jobs_max=${VIREO_JOBS:-$(nproc)}
for entry in "${FRAMES[@]}"; do
  read -r name body how <<<"$entry"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  { count "$name" "$body" "$how" >"$out/$name.n" || rm -f "$out/$name.n"; } &
done
wait

failed=0
printf '%-18s %12s %12s\n' frame instructions budget
for entry in "${FRAMES[@]}"; do
  read -r name _ <<<"$entry"
  [ -s "$out/$name.n" ] || { failed=1; continue; }
  n=$(<"$out/$name.n")
  if [ $print = 1 ]; then
    printf '%-18s %12d   # %d counted, +5 %%\n' "$name" $((n + n / 20)) "$n"
    continue
  fi
  hold_budget budget "$name" "$n" 18 || failed=1
done
exit $failed
