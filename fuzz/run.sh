#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz (the fuzz preset) and runs each of them for
# SECONDS, as many at once as there are processors, then prints executions, coverage and time per
# target. With --within, all of them fit in SECONDS of wall time, the build included (at least
# 5 seconds each, at most 60). Exits 1 when a target found something; its input is left in
# build-fuzz/artifacts/<target>/ and its log in build-fuzz/logs/.
#   fuzz/run.sh SECONDS|--within SECONDS [TARGET...]   (targets: settings overlay_file text list
#                                                        script keymap loader damage image)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${VIREO_JOBS:-$(nproc)}

usage() {
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
WITHIN=0
if [ "${1:-}" = "--within" ]; then
  WITHIN=1
  shift
fi
SECONDS_GIVEN=${1:-}
[[ "$SECONDS_GIVEN" =~ ^[1-9][0-9]*$ ]] || usage
shift
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(settings overlay_file text list script keymap loader damage image)

started=$EPOCHSECONDS
BUILD=$ROOT/build-fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$JOBS"

# No more targets at once than there are processors: each gets a processor of its own.
jobs_max=$JOBS
SECONDS_EACH=$SECONDS_GIVEN
if [ $WITHIN -eq 1 ]; then
  # A tenth is kept for the targets' start-up and their reports.
  left=$(((SECONDS_GIVEN - (EPOCHSECONDS - started)) * 9 / 10))
  rounds=$(((${#TARGETS[@]} + jobs_max - 1) / jobs_max))
  SECONDS_EACH=$((left / rounds))
  [ $SECONDS_EACH -lt 5 ] && SECONDS_EACH=5
  [ $SECONDS_EACH -gt 60 ] && SECONDS_EACH=60
  echo "fuzzing ${#TARGETS[@]} targets for $SECONDS_EACH seconds each, $jobs_max at once"
fi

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
