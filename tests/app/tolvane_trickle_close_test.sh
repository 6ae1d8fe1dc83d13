#!/usr/bin/env bash
# The built program, connected to a simulated converter that trickles every reply (one byte
# every 900 ms, so that a poll's read of 100 registers would take minutes), is closed while its
# reads wait on the converter: it must end within a few seconds of its window closing, and
# cleanly (exit 0, also under the sanitizers).
# Usage: tolvane_trickle_close_test.sh <tolvane> <pcs-sim> <point-table file> [<bound in ms>]
set -euo pipefail
program=$(realpath "$1")
simulator=$(realpath "$2")
table=$(realpath "$3")
bound_ms=${4:-2500}
work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$simulator" --port 0 --trickle 900 >"$work/sim.out" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 1 200); do
  port=$(sed -n 's/^pcs-sim: Modbus TCP on 127\.0\.0\.1:\([0-9][0-9]*\),.*/\1/p' "$work/sim.out")
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "pcs-sim did not start:" >&2
  cat "$work/sim.out" >&2
  exit 1
fi

# The information page polls only with its point table in the working directory.
cp "$table" "$work/quorvant_30k.pdu"
cd "$work"
png=$work/closed.png
# The picture is saved right before the window is closed (4 s after it opened, while the poll's
# reads trickle in).
QT_QPA_PLATFORM=offscreen TOLVANE_GRAB_PNG="$png" TOLVANE_GRAB_MS=4000 \
  timeout 300 "$program" --port "$port" --connect 127.0.0.1 >"$work/tolvane.out" 2>&1 &
tolvane_pid=$!
while [ ! -e "$png" ]; do
  if ! kill -0 "$tolvane_pid" 2>/dev/null; then
    echo "tolvane ended before its window was closed:" >&2
    cat "$work/tolvane.out" >&2
    exit 1
  fi
  sleep 0.02
done
closed=$(date +%s%N)
status=0
wait "$tolvane_pid" || status=$?
ended=$(date +%s%N)
elapsed_ms=$(((ended - closed) / 1000000))

kill "$sim_pid"
wait "$sim_pid" || true
sim_pid=""
requests=$(sed -n 's/^pcs-sim: stopped after \([0-9][0-9]*\) requests$/\1/p' "$work/sim.out")

if [ "$status" -ne 0 ]; then
  echo "tolvane ended with status $status:" >&2
  cat "$work/tolvane.out" >&2
  exit 1
fi
if [ "${requests:-0}" -lt 1 ]; then
  echo "the converter was asked nothing: no read was waiting at the close" >&2
  exit 1
fi
if [ "$elapsed_ms" -gt "$bound_ms" ]; then
  echo "tolvane ended $elapsed_ms ms after its window closed (bound $bound_ms ms)" >&2
  exit 1
fi
echo "ok: ended $elapsed_ms ms after the close; the converter was asked $requests times"
