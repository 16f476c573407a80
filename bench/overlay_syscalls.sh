#!/usr/bin/env bash
# System calls the menu makes per overlay file, counted by strace: the menu is opened once in
# vireo-sim on a card of N overlay files (half of them with a 300 KB image, so that their records
# lie far apart) and on an empty card, and the difference is divided by the files. The list is
# built at start-up, when each file is read, and again when the menu opens, when a file unchanged
# since costs a look at its status.
#   bench/overlay_syscalls.sh [build-dir] [N]
set -euo pipefail
build=$(realpath "${1:-build}")
count=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/empty/switch/.overlays" "$work/full/switch/.overlays"
head -c 300000 /dev/zero >"$work/image.bin"
for i in $(seq 1 "$count"); do
  image=()
  [ $((i % 2)) -eq 0 ] && image=(--image "$work/image.bin")
  "$build/bin/vireo-mkovl" --name "Overlay $i" --version 1.0 "${image[@]}" -o "$work/full/switch/.overlays/o$i.ovl"
done
printf 'wait 10\npress L DDOWN RS\nwait 30\n' >"$work/open.script"

# Calls by name, one "name count" a line.
calls() {
  strace -f -c -o "$work/strace.txt" "$build/bin/vireo-sim" --sd "$work/$1" --script "$work/open.script" >/dev/null 2>&1
  # Columns: % time, seconds, usecs/call, calls, [errors,] syscall.
  awk '$1 ~ /^[0-9.]+$/ && NF >= 5 && $NF ~ /^[a-z_0-9]+$/ && $NF != "total" { print $NF, $4 }' \
    "$work/strace.txt" | sort -k1,1
}
calls empty >"$work/empty.txt"
calls full >"$work/full.txt"
reads=$count
join -a 2 -e 0 -o 0,1.2,2.2 "$work/empty.txt" "$work/full.txt" |
  awk -v n="$reads" '{ d = $3 - $2; if (d / n >= 0.5 && $1 != "futex") { printf "%-12s %6.2f\n", $1, d / n; total += d } }
                     END { printf "%-12s %6.2f system calls per overlay file over the start-up scan and one opening\n", "total", total / n }'
