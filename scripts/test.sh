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

# run_suite DIR [cmake options…] [-- build target]: configure, build, run ctest.
run_suite() {
  local dir="$1"; shift
  local options=() target=all
  while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then target="$2"; break; fi
    options+=("$1"); shift
  done
  cmake -S . -B "$dir" "${options[@]}" >/dev/null
  cmake --build "$dir" --target "$target" -j"$jobs"
  # The desktop tests start X servers of their own: their stage runs them.
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 -LE desktop
}

run_suite build-test
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DPROJECT2_SANITIZE="address;undefined" -DCMAKE_BUILD_TYPE=Debug
# The window on a desktop: each desktop test starts its own Xvfb with openbox
# (scripts/desktop-session.sh), where boxes take the focus as for a user.
# Xvfb and openbox are never instrumented, only the program is.
ctest --test-dir build-test --output-on-failure -j"$jobs" --timeout 300 -L desktop
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 300 -L desktop
# The fuzz targets, built with clang, replay their seed corpora once.
CC=clang CXX=clang++ \
  run_suite build-fuzz -DPROJECT2_BUILD_FUZZERS=ON -DPROJECT2_BUILD_TESTS=OFF -- fuzzers
# Then a short fresh run of each, a minute in all; what they find new stays
# in a scratch folder, the seeds are only read.
for target in url reply cookies gif png jpeg; do
  scratch=$(mktemp -d)
  status=0
  build-fuzz/fuzz/${target}_fuzzer -max_total_time=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=60 \
    -print_final_stats=1 "$scratch" "fuzz/corpus/$target" >"$scratch.log" 2>&1 || status=$?
  grep -E '^Done' "$scratch.log" | sed "s/^/fuzz $target: /"
  if [ "$status" -ne 0 ]; then tail -n 40 "$scratch.log"; echo "fuzz target $target failed" >&2; exit 1; fi
  rm -rf "$scratch" "$scratch.log"
done
# The threads (worker, delivery, GIF animation, shutdown) under
# ThreadSanitizer, only the tests that exercise them. Qt is not instrumented:
# tests/tsan.supp ignores the calls made from inside Qt, and nothing of ours.
# The close tests start child processes from a threaded process, which
# QProcess does safely (it execs right after the fork): die_after_fork=0.
cmake -S . -B build-tsan -DPROJECT2_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target app_tests close_helper platform_qt_tests gif_tests \
  picture_pane_tests http_tests
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 die_after_fork=0" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 300 \
  -R '^(Delivery|Thread|GifAnimator|GifAnimation|Abort|WindowTest|Process|CloseAtStall|FaultTable|PresentationTest)\.'
