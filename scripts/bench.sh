#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them all, or only those named:
#   scripts/bench.sh [http] [stop] [hostile_exchange] [cookies] [gif] [gif_pane] [png_jpeg] [picture_pane] [startup] [text] [hand_over] [long_line_rows] [long_input] [close] [find_save] [save] [post_run] [find_scripts]
# The start-up and text benchmarks need a display; without one they run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPROJECT2_BUILD_BENCHMARKS=ON \
  -DPROJECT2_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(http stop hostile_exchange cookies gif gif_pane png_jpeg picture_pane startup text hand_over long_line_rows long_input close find_save save post_run find_scripts)
for name in "${wanted[@]}"; do
  echo "== $name"
  case "$name" in
    http) build-bench/bench/http/bench_http ;;
    stop) build-bench/bench/http/bench_stop ;;
    hostile_exchange) build-bench/bench/http/bench_hostile_exchange ;;
    cookies) build-bench/bench/http/bench_cookies ;;
    gif) build-bench/bench/pictures/bench_gif ;;
    gif_pane) QT_QPA_PLATFORM=offscreen build-bench/bench/pictures/gif_pane_bench ;;
    png_jpeg) build-bench/bench/pictures/bench_png_jpeg ;;
    startup)
      probes=(build-bench/bench/app/project2_probe build-bench/bench/app/minimal_probe)
      if [ -n "${DISPLAY:-}" ]; then
        build-bench/bench/app/startup_bench "${probes[@]}"
      else
        xvfb-run -a build-bench/bench/app/startup_bench "${probes[@]}"
      fi ;;
    text)
      # Through the real window: on the display, or under Xvfb without one.
      if [ -n "${DISPLAY:-}" ]; then
        build-bench/bench/app/text_display_bench
      else
        xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/app/text_display_bench
      fi ;;
    picture_pane)
      # Through the real window: on the display, or under Xvfb without one.
      if [ -n "${DISPLAY:-}" ]; then
        build-bench/bench/pictures/picture_pane_bench
      else
        xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/pictures/picture_pane_bench
      fi ;;
    hand_over)
      # Needs some 3 GiB of memory for the 1 GiB replies.
      QT_QPA_PLATFORM=offscreen build-bench/bench/app/hand_over_bench ;;
    long_line_rows)
      # Needs some 2 GiB of memory for the 1 GiB file.
      QT_QPA_PLATFORM=offscreen build-bench/bench/app/long_line_rows_bench ;;
    long_input) build-bench/bench/app/long_input_bench ;;
    close) QT_QPA_PLATFORM=offscreen build-bench/bench/app/close_bench ;;
    find_save)
      # Needs some 4 GiB of memory and 2 GiB of disk for the 1 GiB run.
      QT_QPA_PLATFORM=offscreen build-bench/bench/app/find_save_bench ;;
    save) QT_QPA_PLATFORM=offscreen build-bench/bench/save/save_bench ;;
    post_run) QT_QPA_PLATFORM=offscreen build-bench/bench/app/post_run_bench 200 ;;
    find_scripts)
      # Needs some 3 GiB of memory and 1 GiB of disk; ripgrep on PATH.
      build-bench/bench/app/find_scripts_bench ;;
    *) echo "unknown benchmark: $name" >&2; exit 2 ;;
  esac
done
