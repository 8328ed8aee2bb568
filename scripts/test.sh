#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, the
# same suite with AddressSanitizer and UndefinedBehaviorSanitizer, the window
# on a desktop with a window manager (both builds), the fuzz targets, and the
# thread tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

# Every build is a preset of CMakePresets.json, so a developer can repeat
# any stage alone (cmake --workflow --preset asan). Here warnings in our own
# code are errors.
# run_stage PRESET: configure, build and run the preset's tests.
run_stage() {
  local preset="$1"
  cmake --preset "$preset" -DPROJECT2_WERROR=ON
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
}

# The plain suite and the same suite under ASan and UBSan. The desktop tests
# start X servers of their own and run in a stage of their own.
run_stage plain
run_stage asan
# The window on a desktop: each desktop test starts its own Xvfb with openbox
# (scripts/desktop-session.sh), where boxes take the focus as for a user.
# Xvfb and openbox are never instrumented, only the program is.
ctest --preset plain-desktop -j"$jobs"
ctest --preset asan-desktop -j"$jobs"
# The fuzz targets, built with clang, replay their seed corpora once.
run_stage fuzz
# Then a short fresh run of each, a minute in all; what they find new stays
# in a scratch folder, the seeds are only read.
for target in url reply cookies gif png jpeg; do
  scratch=$(mktemp -d)
  status=0
  build-fuzz/fuzz/${target}_fuzzer -max_total_time=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=60 \
    -print_final_stats=1 "$scratch" "fuzz/corpus/$target" >"$scratch.log" 2>&1 || status=$?
  grep -E '^Done' "$scratch.log" | sed "s/^/fuzz $target: /" || true  # a crashed run has no Done line
  if [ "$status" -ne 0 ]; then tail -n 40 "$scratch.log"; echo "fuzz target $target failed" >&2; exit 1; fi
  rm -rf "$scratch" "$scratch.log"
done
# The tests that run threads of ours (worker, delivery, GIF animation,
# shutdown) under ThreadSanitizer: those labelled "threads" in
# tests/**/CMakeLists.txt, so a renamed test cannot drop out of the stage.
# Everything is built, since a labelled program left unbuilt would count as
# a test without the label. Qt is not instrumented: tests/tsan.supp ignores
# the calls made from inside Qt, and nothing of ours. The close tests start
# child processes from a threaded process, which QProcess does safely (it
# execs right after the fork): die_after_fork=0. At exit ThreadSanitizer
# sleeps a second whenever any other thread still lives (atexit_sleep_ms);
# Qt's pool threads are often still on their way out then, having been
# joined but not yet gone, and all of ours are joined before the exit, so
# that second only made a close take 1000 ms more now and then:
# atexit_sleep_ms=0 (set in the preset).
run_stage tsan
