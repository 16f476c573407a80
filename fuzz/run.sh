#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz and runs each of them for SECONDS, several
# at once, then prints executions, coverage and time per target. Exits 1 when a target found
# something; its input is left in build-fuzz/artifacts/<target>/ and its log in build-fuzz/logs/.
#   fuzz/run.sh SECONDS [TARGET...]      (targets: settings overlay_file text list)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

SECONDS_EACH=${1:-}
if ! [[ "$SECONDS_EACH" =~ ^[1-9][0-9]*$ ]]; then
  sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
shift
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(settings overlay_file text list)

BUILD=$ROOT/build-fuzz
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVIREO_SANITIZE=address -DVIREO_FUZZ=ON >/dev/null
cmake --build "$BUILD" --target fuzzers -j"$(nproc)"

# The targets change the working folder (the console's), so every path handed to them is absolute.
run_target() {
  local t=$1
  local corpus=$BUILD/corpus/$t artifacts=$BUILD/artifacts/$t log=$BUILD/logs/$t.log
  mkdir -p "$corpus" "$artifacts" "$BUILD/logs"
  local start end rc=0
  start=$EPOCHREALTIME
  "$BUILD/bin/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$ROOT/fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  end=$EPOCHREALTIME
  echo "$rc $(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" >"$BUILD/logs/$t.result"
}

# No more targets at once than there are processors: each gets a processor of its own.
jobs_max=$(nproc)
for t in "${TARGETS[@]}"; do
  [ -x "$BUILD/bin/fuzz_$t" ] || { echo "unknown fuzz target '$t'" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  run_target "$t" &
done
wait

failed=0
printf '%-18s %12s %9s %9s %9s %8s %9s %8s  %s\n' target executions exec/s coverage features corpus "peak RSS" time result
for t in "${TARGETS[@]}"; do
  log=$BUILD/logs/$t.log
  read -r rc secs <"$BUILD/logs/$t.result"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  status=$(grep -E '^#[0-9]+[[:space:]]' "$log" | grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' | tail -1)
  cov=$(echo "$status" | awk '{print $2}')
  ft=$(echo "$status" | awk '{print $4}')
  corp=$(echo "$status" | awk '{print $6}')
  result=clean
  if [ "$rc" != 0 ]; then
    result="FOUND (exit $rc): $(grep -m1 -E 'ERROR:|runtime error:|deadly signal|Timeout|out-of-memory' "$log" || echo see log) -> $log"
    failed=1
  fi
  printf '%-18s %12s %9s %9s %9s %8s %8sMB %7.0fs  %s\n' "fuzz_$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
    "${ft:-?}" "${corp:-?}" "${rss:-?}" "$secs" "$result"
done
exit $failed
