#!/usr/bin/env bash
# A configure that changes nothing leaves nothing to rebuild:
#   rebuild_check.sh CMAKE SOURCE BUILD
# Configures BUILD again as it stands and asks the build tool what it would
# do, without doing it.
set -euo pipefail
cmake=$1 source=$2 build=$3
[[ -f $build/build.ninja ]] || { echo "not a Ninja build: nothing to check"; exit 77; }
"$cmake" -S "$source" -B "$build" >/dev/null
plan=$("$cmake" --build "$build" -- -n -d explain 2>&1)
grep -qx "ninja: no work to do." <<<"$plan" && exit 0
echo "FAIL: a configure that changed nothing leaves work to do:" >&2
echo "$plan" | head -40 >&2
exit 1
