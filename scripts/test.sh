#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, the
# same suite with AddressSanitizer and UndefinedBehaviorSanitizer, the window
# on a desktop with a window manager (both builds), the fuzz targets, and the
# thread tests under ThreadSanitizer.
#
# Building is most of the time, and the tests of a stage mostly wait on
# sockets, timers and child processes, so the plain and the ASan suites run
# while the next stage builds, each printed whole when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d)
# A stage that fails stops the script; tests still running in the background
# then stop with it.
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$logs"' EXIT

# Every build is a preset of CMakePresets.json, so a developer can repeat
# any stage alone (cmake --workflow --preset asan), with warnings in our own
# code as errors there as here.
build() {
  local preset="$1"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j"$jobs"
}

# in_background NAME COMMAND…: runs the command with its output kept apart.
# finish NAME: waits for it, prints its output, and stops here if it failed.
declare -A running
in_background() {
  local name="$1"
  shift
  "$@" >"$logs/$name.log" 2>&1 &
  running[$name]=$!
}
finish() {
  local name="$1" status=0
  wait "${running[$name]}" || status=$?
  cat "$logs/$name.log"
  if [ "$status" -ne 0 ]; then
    echo "test stage $name failed" >&2
    exit "$status"
  fi
}

# The window on a desktop: each desktop test starts its own Xvfb with
# openbox (scripts/desktop-session.sh), where boxes take the focus as for a
# user. Xvfb and openbox are never instrumented, only the program is. They
# take seconds, and they wait for the window manager to hand the focus over,
# which a build beside them can delay past their bounds: they run alone.
desktop_tests() {
  ctest --preset "$1-desktop" -j"$jobs"
}

# The fuzz targets, built with clang, replay their seed corpora once; then a
# short fresh run of each, as many at once as there are cores, ten seconds
# each. What they find new stays in a scratch folder, the seeds are only read.
fuzz_target() {
  local target="$1" scratch status=0
  scratch=$(mktemp -d)
  build-fuzz/fuzz/${target}_fuzzer -max_total_time=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=60 \
    -print_final_stats=1 "$scratch" "fuzz/corpus/$target" >"$scratch.log" 2>&1 || status=$?
  grep -E '^Done' "$scratch.log" | sed "s/^/fuzz $target: /" || true  # a crashed run has no Done line
  if [ "$status" -ne 0 ]; then tail -n 40 "$scratch.log"; echo "fuzz target $target failed" >&2; fi
  rm -rf "$scratch" "$scratch.log"
  return "$status"
}
fuzz_tests() {
  ctest --preset fuzz -j"$jobs"
  local target targets pids=() failed=0
  # The project2_fuzzer lines of fuzz/CMakeLists.txt, written out when the build is configured.
  mapfile -t targets <build-fuzz/fuzz/fuzz_targets.txt
  [ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets in build-fuzz/fuzz/fuzz_targets.txt" >&2; return 1; }
  for target in "${targets[@]}"; do
    fuzz_target "$target" &
    pids+=($!)
    if [ "${#pids[@]}" -ge "$jobs" ]; then
      wait "${pids[0]}" || failed=1
      pids=("${pids[@]:1}")
    fi
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  return "$failed"
}

# The tests that run threads of ours (worker, delivery, GIF animation,
# shutdown) under ThreadSanitizer: those labelled "threads" in
# tests/**/CMakeLists.txt, so a renamed test cannot drop out of the stage;
# the build makes just their programs (target thread_tests). Qt and GLib
# are not instrumented: tests/tsan.supp ignores the calls made from inside
# them, and nothing of ours. The close tests start child processes from a
# threaded process, which QProcess does safely (it execs right after the
# fork): die_after_fork=0. At exit ThreadSanitizer sleeps a second whenever
# any other thread still lives (atexit_sleep_ms); Qt's pool threads are often
# still on their way out then, having been joined but not yet gone, and all
# of ours are joined before the exit, so that second only made a close take
# 1000 ms more now and then: atexit_sleep_ms=0 (set in the preset).
tsan_tests() {
  ctest --preset tsan -j"$jobs"
}

build plain
in_background plain ctest --preset plain -j"$jobs"
build asan
finish plain
desktop_tests plain
in_background asan ctest --preset asan -j"$jobs"
build fuzz
build tsan
finish asan
desktop_tests asan
fuzz_tests
tsan_tests
