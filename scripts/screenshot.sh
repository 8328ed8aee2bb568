#!/usr/bin/env bash
# Remakes the README's screenshots: starts the program under Xvfb, types a URL
# and two grid rows as a user would (xdotool), posts to a local reply server,
# and captures the window once with a text reply on the Source tab, once
# with a picture reply on the Image tab and once with the Headers page after
# a redirected post: docs/screenshot-source.png, docs/screenshot-image.png
# and docs/screenshot-headers.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
extra=()
for package in xvfb xdotool imagemagick python3 fonts-dejavu-core; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || extra+=("$package")
done
if [ ${#extra[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${extra[@]}"
fi
cmake -S . -B build -DPROJECT2_BUILD_TESTS=OFF >/dev/null
cmake --build build --target Project2 -j"$(nproc)"

display=":$((90 + RANDOM % 9))"
port=$((20000 + RANDOM % 20000))
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp &
pids+=($!)
python3 scripts/screenshot-server.py "$port" &
pids+=($!)
export DISPLAY="$display"
sleep 1
build/src/Project2 &
pids+=($!)

window=""
for _ in $(seq 50); do
  window=$(xdotool search --name '^Form1$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not come up" >&2; exit 1; }
xdotool windowfocus --sync "$window"
sleep 0.5

# Without a window manager the client area starts at the window's origin;
# the cells are clicked at their design positions.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.2; }
type_keys() { xdotool type --delay 20 "$1"; }
type_keys "http://127.0.0.1:$port/text"
click 94 80;  type_keys "user"       # Name, first row
click 264 80; type_keys "alice"      # Value, first row
click 397 85                         # Add
click 94 99;  type_keys "lang"       # Name, second row
click 264 99; type_keys "en"         # Value, second row
xdotool key alt+u Return             # back to the URL field; Enter posts
sleep 1.5
import -window "$window" docs/screenshot-source.png

xdotool key alt+u ctrl+a
type_keys "http://127.0.0.1:$port/picture"
xdotool key Return
sleep 1.5
import -window "$window" docs/screenshot-image.png

xdotool key alt+u ctrl+a
type_keys "http://127.0.0.1:$port/redirect"
xdotool key Return
sleep 1.5
xdotool key alt+h                    # the Headers page
sleep 0.5
import -window "$window" docs/screenshot-headers.png
echo "docs/screenshot-source.png, docs/screenshot-image.png and docs/screenshot-headers.png written"
