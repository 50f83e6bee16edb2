#!/usr/bin/env bash
# format-check.sh [BASE]: checks that the C++ lines this checkout changed
# since its merge base with BASE (default: main, else origin/main) follow
# .clang-format.  Only changed lines count (renames are followed, so a moved
# file counts only for the lines the move edited): the tree as a whole keeps
# the layout it has.  Prints what clang-format would change and exits 1 when
# anything is off; `FIX=1` applies the changes instead.
set -euo pipefail
cd "$(dirname "$0")/.."

base_ref=${1:-}
if [ -z "$base_ref" ]; then
  for r in main origin/main; do
    if git rev-parse --verify -q "$r^{commit}" >/dev/null; then base_ref=$r; break; fi
  done
fi
if [ -z "$base_ref" ]; then
  echo "format check: no main branch to compare with; skipped"
  exit 0
fi
base=$(git merge-base HEAD "$base_ref")

fmt_diff=$(command -v clang-format-diff || command -v clang-format-diff-14 || true)
if [ -z "$fmt_diff" ]; then
  echo "format check: clang-format-diff is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

changes=$(git diff -U0 -M --no-color "$base" -- '*.cpp' '*.h')
if [ -n "${FIX:-}" ]; then
  printf '%s\n' "$changes" | "$fmt_diff" -p1 -i
  exit 0
fi
out=$(printf '%s\n' "$changes" | "$fmt_diff" -p1)
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  echo "format check: the lines above differ from .clang-format (FIX=1 bash scripts/format-check.sh applies it)"
  exit 1
fi
echo "format check: changed lines since $(git rev-parse --short "$base") follow .clang-format"
