#!/usr/bin/env bash
# Narrow literals are compiled as IBM943, which differs from CP932 only for these
# characters: none of them may appear in the sources.
set -euo pipefail
export LC_ALL=C.UTF-8
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
if grep -rnP --include='*.cpp' --include='*.h' '[\x{00A2}\x{00A3}\x{00AC}\x{2116}\x{2121}\x{2160}-\x{2169}\x{3231}\x{001A}\x{001C}\x{007F}]' \
     "$root/app" "$root/controls" "$root/drivers" "$root/explorers" "$root/platform" "$root/tests" "$root/bench" 2>/dev/null; then
  echo "These characters encode differently in IBM943 and CP932: write them as \\x escapes."
  exit 1
fi
echo "literal check: 1 passed, 0 failed"
