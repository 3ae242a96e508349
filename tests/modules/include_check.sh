#!/usr/bin/env bash
# One include compiled against a target's own include path:
#   include_check.sh CXX HEADER found|refused INCLUDE_DIR...
# found: the header compiles there. refused: the compiler stops because it
# cannot find the header; any other failure is a fault of the case.
set -euo pipefail
cxx=$1 header=$2 expect=$3
shift 3
flags=()
for dir in "$@"; do flags+=("-I$dir"); done

# From an empty folder: clang looks for a quoted include from standard input
# in the current one first.
empty=$(mktemp -d)
trap 'rmdir "$empty"' EXIT
cd "$empty"
set +e
output=$(echo "#include \"$header\"" | "$cxx" -std=c++20 -fsyntax-only -x c++ "${flags[@]}" - 2>&1)
status=$?
set -e

case $expect in
  found)
    ((status == 0)) && exit 0
    echo "FAIL: $header does not compile where it should be found:" >&2 ;;
  refused)
    # GCC: "HEADER: No such file or directory"; clang: "'HEADER' file not found".
    grep -qE "$header'?:? (No such file or directory|file not found)" <<<"$output" && exit 0
    ((status == 0)) && echo "FAIL: $header is reachable where it should be refused" >&2 \
      || echo "FAIL: $header fails for another reason than not being found:" >&2 ;;
  *)
    echo "include_check.sh: found or refused, not $expect" >&2
    exit 2 ;;
esac
echo "$output" >&2
exit 1
