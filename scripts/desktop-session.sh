#!/usr/bin/env bash
# Runs one command on a desktop of its own: a fresh Xvfb on a free display
# with the openbox window manager, so focus moves between windows and dialogs
# as on a user's desktop (the offscreen platform has neither).
#
#   scripts/desktop-session.sh [--size WxH] [--limit SECONDS] COMMAND [ARGS…]
#
# The command runs with DISPLAY set and QT_QPA_PLATFORM=xcb, and is stopped
# after the limit (default 240 s). Its exit code is this script's. Without
# Xvfb or openbox the script exits 77, which ctest counts as skipped.
# Xvfb and openbox end with this script however it ends: by the trap on a
# normal exit or signal, and by the parent-death signal should the script be
# killed outright.
set -uo pipefail

size=1600x1200
limit=240
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="$2"; shift 2 ;;
    --limit) limit="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--size WxH] [--limit SECONDS] COMMAND [ARGS…]" >&2; exit 2; }

for tool in Xvfb openbox xprop setpriv timeout; do
  command -v "$tool" >/dev/null 2>&1 || { echo "desktop session: $tool is missing, skipped" >&2; exit 77; }
done

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# Xvfb picks a free display itself and writes its number to the pipe: other
# sessions may run their own servers at the same time.
mkfifo "$scratch/display"
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
  3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
display=""
read -r -t 10 display <"$scratch/display" || true
[ -n "$display" ] || { echo "desktop session: Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

HOME="$scratch" setpriv --pdeathsig KILL openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
pids+=($!)
# The window manager is ready once it has announced itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { echo "desktop session: openbox did not start" >&2; cat "$scratch/openbox.log" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb
timeout --kill-after=5 "$limit" "$@"
