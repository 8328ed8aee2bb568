#!/usr/bin/env bash
# Runs CI as a new machine would: the committed main (or $BRANCH), cloned into a temporary
# folder with a copy of ../shared beside it, through .ci/run with CI=true.
# Build folders of a working tree hide what a fresh clone lacks (an ignored
# file, a stale cache, a package installed by hand), so check this before
# submitting. Any arguments are a command to run it under, e.g.
#   scripts/fresh-ci.sh taskset -c 0,1
# for the time on a machine of two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --branch "${BRANCH:-main}" "$(pwd)" "$work/repo"
cp -r ../shared "$work/shared"
chmod -R a-w "$work/shared"
start=$(date +%s)
status=0
(cd "$work/repo" && CI=true "$@" bash .ci/run </dev/null) || status=$?
echo "fresh clone of ${BRANCH:-main}: .ci/run exited $status after $(( $(date +%s) - start )) s"
chmod -R u+w "$work/shared"
exit "$status"
