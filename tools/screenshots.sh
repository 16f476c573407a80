#!/usr/bin/env bash
# The screenshots of docs/window.md: the menu over the game picture, the menu's empty state, the
# demo overlay's two screens, and the HUD example moved to the top right corner. Headless runs on the virtual clock give the same frames every
# time; vireo-compose puts each over the game picture exactly as the window does (F12 in the
# window saves the same picture).
#   tools/screenshots.sh [BUILD_DIR [OUT_DIR]]     defaults: build, docs/images
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/docs/images}
bin=$build/bin
for tool in vireo-sim vireo-compose ovlmenu vireo-demo vireo-hud; do
  [ -x "$bin/$tool" ] || { echo "screenshots.sh: $bin/$tool is missing; build first" >&2; exit 2; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# run NAME [vireo-sim options and program]: runs the script $tmp/NAME.script, whose "shot"
# lines save frames as $tmp/NAME-*.png, for at most five seconds of console time.
run() {
  local name=$1
  shift
  "$bin/vireo-sim" --script "$tmp/$name.script" --max-time 5000 "$@"
}

# The menu: opened with the launch combination, the focus moved down to the demo overlay.
cat >"$tmp/menu.script" <<EOF
wait 30
press L DDOWN RS
wait 20
press DDOWN
wait 5
press DDOWN
wait 40
shot $tmp/menu-1.png
wait 2
EOF
run menu

# The empty state: a card without overlay files.
mkdir -p "$tmp/empty-card/switch/.overlays"
cat >"$tmp/empty.script" <<EOF
wait 30
press L DDOWN RS
wait 40
shot $tmp/empty-1.png
wait 2
EOF
run empty --sd "$tmp/empty-card"

# The demo overlay as the menu starts it: outline on, a darker red, then its second screen.
cat >"$tmp/demo.script" <<EOF
wait 10
press DDOWN
wait 5
press A
wait 5
press DDOWN
wait 5
hold DLEFT
wait 25
release
press DDOWN
wait 5
hold DLEFT
wait 25
release
wait 40
shot $tmp/demo-1.png
press DDOWN
wait 5
press A
wait 40
shot $tmp/demo-2.png
wait 2
EOF
run demo vireo-demo demo.ovl --skipCombo

# The HUD example: its panel (ZL + ZR) moves it to the top right corner, B returns to it.
cat >"$tmp/hud.script" <<EOF
wait 10
press ZL ZR
wait 10
press DDOWN
wait 5
press A
wait 5
press B
wait 70
shot $tmp/hud-1.png
wait 2
EOF
run hud vireo-hud --skipCombo

compose() { "$bin/vireo-compose" "${@:3}" "$tmp/$1.png" "$out/$2.png" && echo "$out/$2.png"; }
compose menu-1 window-menu
compose empty-1 window-empty
compose demo-1 window-demo
compose demo-2 window-demo-about
compose hud-1 window-hud --at 1052,8  # the example's corner box: 220 x 80, 8 from the edges
