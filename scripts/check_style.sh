#!/usr/bin/env bash
# Checks the form of the sources: every tracked C++ file as the project's
# .clang-format writes it, and the Python under tools/ clean by pyflakes
# (unused imports and names, undefined names). Each failed check says how to
# mend it; the script fails when either does.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly PYTHON="${ORVALIS_PYTHON:-/usr/bin/python3}"
status=0

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' cxx < <(git ls-files -z -- '*.cc' '*.h')
else
  mapfile -d '' cxx < <(find src tests tools -name '*.cc' -print0 -o -name '*.h' -print0)
fi
if ! report=$(clang-format --dry-run -Werror "${cxx[@]}" 2>&1); then
  echo "$report" >&2
  mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*clang-format-violations.*/\1/p' \
    <<<"$report" | sort -u)
  echo "check_style: ${#unformatted[@]} C++ file(s) differ from .clang-format. Mend them with:" >&2
  echo "  clang-format -i ${unformatted[*]}" >&2
  status=1
fi

if ! "$PYTHON" -m pyflakes tools/ >&2; then
  echo "check_style: pyflakes found the problems above in tools/. Remove the unused imports and" \
    "names it lists, define what it calls undefined, then check again with:" >&2
  echo "  $PYTHON -m pyflakes tools/" >&2
  status=1
fi

exit "$status"
