#!/usr/bin/env bash
# Instructions per menu frame on arm64 beside x86-64, counted the same way on both: vireo-frames
# draws N frames of a kind and then 2N, and the difference of the two runs' counts over N is one
# frame. On arm64 the program is cross-built (build-arm64/, ./dev deps arm64) and counted under
# qemu-aarch64 with the plugin bench/count/qemu_count.c; on x86-64 it is the default build's,
# counted by callgrind (valgrind). Counts hold for the build flags of each folder.
# menu, idle and fade are the frames of bench/budget.sh's menu-frame, menu-idle-frame (less the
# buffer switch, which callgrind leaves out there) and menu-fade-frame.
#   bench/arm64_counts.sh [N]        (default 40; prints kind, arm64, x86-64 and their ratio)
#   bench/arm64_counts.sh --check    the arm64 counts alone, each held to its figure in
#                                    bench/budget.txt (arm64-menu-frame, ...), as bench/budget.sh
#                                    holds the x86-64 ones; about 10 s once build-arm64/ is built
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
n=${1:-40}
tools="aarch64-linux-gnu-g++ qemu-aarch64 cc"
[ $check = 1 ] || tools="$tools valgrind"
for tool in $tools; do
  command -v $tool >/dev/null || { echo "arm64_counts: $tool is not installed (./dev deps arm64 budget)" >&2; exit 2; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cc -O2 -shared -fPIC -o "$out/count.so" bench/count/qemu_count.c
[ -f build-arm64/build.ninja ] || cmake --preset arm64 >/dev/null
[ -f build/build.ninja ] || cmake --preset default >/dev/null
cmake --build build-arm64 --target vireo-frames >/dev/null
[ $check = 1 ] || cmake --build build --target vireo-frames >/dev/null

# Instructions of a whole run of vireo-frames $2 $3 on $1 (arm64 or x86-64).
run() {
  local log="$out/$1-$2-$3"
  if [ "$1" = arm64 ]; then
    (cd "$out" && qemu-aarch64 -plugin "$out/count.so" "$OLDPWD/build-arm64/bin/vireo-frames" "$2" "$3" >/dev/null 2>"$log")
    sed -nE 's/^qemu_count: ([0-9]+) instructions$/\1/p' "$log"
  else
    (cd "$out" && valgrind --tool=callgrind --callgrind-out-file="$log.cg" "$OLDPWD/build/bin/vireo-frames" "$2" "$3" \
      >/dev/null 2>"$log")
    callgrind_annotate "$log.cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
  fi
}

# Instructions of one frame of kind $2 on $1.
frame() {
  local once twice
  once=$(run "$1" "$2" "$n")
  twice=$(run "$1" "$2" $((2 * n)))
  [ -n "$once" ] && [ -n "$twice" ] || { echo "arm64_counts: $1 $2: nothing counted" >&2; return 1; }
  echo $(((twice - once) / n))
}

# The drawing of kind $2 on $1 alone: the idle frame less its buffer switch.
drawing() {
  local f
  f=$(frame "$1" "$2")
  [ "$2" = idle ] && f=$((f - $(frame "$1" swap)))
  echo "$f"
}

if [ $check = 1 ]; then
  . bench/hold_budget.sh
  failed=0
  printf '%-22s %12s %12s\n' frame instructions budget
  for entry in menu:menu-frame idle:menu-idle-frame fade:menu-fade-frame; do
    name=arm64-${entry#*:}
    count=$(drawing arm64 "${entry%%:*}") || { failed=1; continue; }
    hold_budget arm64_counts "$name" "$count" 22 || failed=1
  done
  exit $failed
fi

printf '%-6s %12s %12s %7s\n' frame arm64 x86-64 ratio
for kind in menu idle fade; do
  a=$(drawing arm64 $kind)
  x=$(drawing x86-64 $kind)
  printf '%-6s %12d %12d %7s\n' $kind "$a" "$x" "$(awk -v a="$a" -v x="$x" 'BEGIN { printf "%.2f", a / x }')"
done
