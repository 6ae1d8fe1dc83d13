#!/usr/bin/env bash
# The built program opens its window off screen, saves a picture of it and closes it as the
# engineer would; it must end cleanly (exit 0, also under the sanitizers) and leave a PNG.
# Usage: tolvane_offscreen_test.sh <tolvane> [<png to keep>]
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
png=${2:-$work/main_window.png}
cd "$work"
status=0
QT_QPA_PLATFORM=offscreen TOLVANE_GRAB_PNG="$png" TOLVANE_GRAB_MS=500 \
  timeout 60 "$program" --port 1502 >/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "tolvane ended with status $status" >&2
  exit 1
fi
# A PNG file of a window's size, not an empty or broken one.
if ! head -c 8 "$png" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$'; then
  echo "no PNG picture was written" >&2
  exit 1
fi
size=$(stat -c %s "$png")
if [ "$size" -lt 2000 ]; then
  echo "the picture is too small ($size bytes)" >&2
  exit 1
fi
# A wrong option is refused with the usage and status 2.
status=0
"$program" --port 0 2>/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "--port 0 was not refused (status $status)" >&2; exit 1; }
status=0
"$program" --connect 300.1.2.3 2>/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "--connect 300.1.2.3 was not refused (status $status)" >&2; exit 1; }
echo "ok: $png ($size bytes)"
