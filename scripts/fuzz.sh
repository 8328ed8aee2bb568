#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs them.
#
#   scripts/fuzz.sh NAME [libFuzzer options]
# runs one target, e.g. scripts/fuzz.sh cookies -max_total_time=600 -jobs=4.
# New inputs go to build-fuzz/corpus/NAME; the seeds in fuzz/corpus/NAME stay.
#
#   scripts/fuzz.sh --all SECONDS [libFuzzer options]
# runs a campaign: every target at once for SECONDS, each on a core of its
# own, with -timeout=10, then merges what they found into fuzz/corpus/ (see
# --merge). The cores are FUZZ_CORES (e.g. FUZZ_CORES=3-8 or 3,5,7; default
# the first ones this process may use); with fewer cores than targets,
# targets share them; FUZZ_TARGETS (e.g. "reply gif") runs only those. Each
# campaign's inputs, log and findings stay in build-fuzz/campaign/NAME/; a
# finding (crash, leak, timeout, memory limit) makes the script fail after
# the merge.
#
#   scripts/fuzz.sh --merge [NAME…]
# merges the inputs of the last campaign into fuzz/corpus/NAME, minimised:
# the named seeds stay as they are, and the inputs found so far (named by
# their SHA-1) are replaced by the fewest that, with the seeds, reach every
# feature the seeds, the earlier finds and the campaign reached (libFuzzer's
# -merge=1). Prints the replay's coverage of the corpus before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${1:?usage: scripts/fuzz.sh NAME [options] | --all SECONDS [options] | --merge [NAME…]}"

# The same build folder and settings as the test command's fuzz stage.
scripts/install-deps.sh
cmake --preset fuzz >/dev/null
build() {
  cmake --build --preset fuzz --target "$@" -j"$(nproc)"
}

# Every target: the project2_fuzzer lines of fuzz/CMakeLists.txt, which the
# configure step above writes out, one name a line.
mapfile -t all_targets <build-fuzz/fuzz/fuzz_targets.txt
# FUZZ_TARGETS picks some of them for --all, e.g. FUZZ_TARGETS="reply gif".
read -r -a targets <<<"${FUZZ_TARGETS:-${all_targets[*]}}"
# Memory limits make a blow-up a finding; the readers may take up to 1 GiB.
limits=(-rss_limit_mb=2048 -malloc_limit_mb=2048)
# A campaign's inputs must each run well within this; the picture targets
# keep their decodes far below it (see their decode budgets).
campaign_timeout=-timeout=10

# The cores to use, one a line: FUZZ_CORES as a list of numbers and ranges.
cores() {
  local list="${FUZZ_CORES:-}"
  if [ -z "$list" ]; then
    list=$(taskset -pc $$ | sed 's/.*: //')
  fi
  local part
  for part in ${list//,/ }; do
    if [[ "$part" == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}

# The replay line of a corpus (coverage, features, inputs, size).
replay() {
  "build-fuzz/fuzz/$1_fuzzer" -runs=0 "${limits[@]}" "fuzz/corpus/$1" 2>&1 | grep -m1 -E 'INITED|DONE' |
    sed -E 's/^#[0-9]+[[:space:]]+//'
}

merge() {
  local name="$1"
  local found="build-fuzz/campaign/$name/corpus"
  [ -d "$found" ] || { echo "merge $name: no campaign inputs in $found" >&2; return 0; }
  local seeds="fuzz/corpus/$name"
  local merged
  merged=$(mktemp -d)
  local earlier
  earlier=$(mktemp -d)
  # Seeds have names of their own; earlier finds are named by their SHA-1.
  local file
  for file in "$seeds"/*; do
    if [[ "$(basename "$file")" =~ ^[0-9a-f]{40}$ ]]; then cp "$file" "$earlier/"; else cp "$file" "$merged/"; fi
  done
  echo "replay $name before: $(replay "$name")"
  # A control file left by an earlier merge would make libFuzzer resume it.
  rm -f "build-fuzz/campaign/$name/merge-control"
  "build-fuzz/fuzz/${name}_fuzzer" -merge=1 "${limits[@]}" "$campaign_timeout" \
    -merge_control_file="build-fuzz/campaign/$name/merge-control" \
    "$merged" "$earlier" "$found" >"build-fuzz/campaign/$name/merge.log" 2>&1 ||
    { tail -n 20 "build-fuzz/campaign/$name/merge.log"; echo "merge $name failed" >&2; return 1; }
  find "$seeds" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
  for file in "$merged"/*; do
    [[ "$(basename "$file")" =~ ^[0-9a-f]{40}$ ]] && cp "$file" "$seeds/"
  done
  rm -rf "$merged" "$earlier"
  echo "replay $name after:  $(replay "$name")"
}

case "$1" in
  --all)
    seconds="${2:?usage: scripts/fuzz.sh --all SECONDS [libFuzzer options]}"
    shift 2
    build fuzzers
    mapfile -t core_list < <(cores)
    [ ${#core_list[@]} -gt 0 ] || { echo "no cores in FUZZ_CORES='${FUZZ_CORES:-}'" >&2; exit 1; }
    pids=()
    for i in "${!targets[@]}"; do
      name="${targets[$i]}"
      core="${core_list[$((i % ${#core_list[@]}))]}"
      dir="build-fuzz/campaign/$name"
      rm -rf "$dir"
      mkdir -p "$dir/corpus" "$dir/findings"
      echo "fuzz $name on core $core for ${seconds} s: $dir/log"
      taskset -c "$core" "build-fuzz/fuzz/${name}_fuzzer" -max_total_time="$seconds" "${limits[@]}" \
        "$campaign_timeout" -print_final_stats=1 -artifact_prefix="$dir/findings/" "$@" \
        "$dir/corpus" "fuzz/corpus/$name" >"$dir/log" 2>&1 &
      pids+=($!)
    done
    status=0
    for i in "${!targets[@]}"; do
      name="${targets[$i]}"
      dir="build-fuzz/campaign/$name"
      if wait "${pids[$i]}"; then
        code=0
      else
        code=$?
        status=1
      fi
      echo "fuzz $name: exit $code, $(grep -E '^#[0-9]+' "$dir/log" | tail -n 1)"
      grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$dir/log" |
        sed "s/^/fuzz $name: /" || true
      # A slow unit is no failure of the run, but an input that took more
      # than 10 s: the targets' budgets are meant to leave none.
      for finding in "$dir"/findings/*; do
        [ -e "$finding" ] || continue
        case "$(basename "$finding")" in
          slow-unit-*) echo "fuzz $name: SLOW $finding" ;;
          *) echo "fuzz $name: FINDING $finding" ;;
        esac
      done
    done
    for name in "${targets[@]}"; do merge "$name"; done
    exit "$status"
    ;;
  --merge)
    shift
    [ $# -gt 0 ] || set -- "${targets[@]}"
    build "${@/%/_fuzzer}"
    for name in "$@"; do merge "$name"; done
    ;;
  *)
    name="$1"
    shift
    build "${name}_fuzzer"
    mkdir -p "build-fuzz/corpus/$name"
    exec "build-fuzz/fuzz/${name}_fuzzer" "${limits[@]}" "build-fuzz/corpus/$name" "fuzz/corpus/$name" "$@"
    ;;
esac
