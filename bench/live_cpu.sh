#!/usr/bin/env bash
# The whole program (Qt off screen) connected over Modbus TCP to pcs-sim, its information tab
# shown and polled, for 20 s: prints the processor time it took as a share of one core, from
# utime + stime in /proc/<pid>/stat. Aim: below 1 %.
# Usage: bench/live_cpu.sh [build folder] (default: build/, as scripts/build plain makes it)
# LIVE_CPU_SECONDS changes the 20 s; LIVE_CPU_SETTLE the 12 s it waits before measuring.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${LIVE_CPU_SECONDS:-20}
tolvane=$build/tolvane
sim=$build/tests/pcs-sim
for program in "$tolvane" "$sim"; do
  [ -x "$program" ] || { echo "live_cpu.sh: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
sim_pid=""
tool_pid=""
cleanup() {
  [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The program reads its point table from the working folder.
cp "$root/src/res/quorvant_30k.pdu" "$work/"

"$sim" --port 0 >"$work/sim.log" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 50); do
  port=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/sim.log" | head -n 1 | cut -d: -f2 || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "live_cpu.sh: pcs-sim did not start" >&2; cat "$work/sim.log" >&2; exit 1; }

(cd "$work" && QT_QPA_PLATFORM=offscreen exec "$tolvane" --port "$port" --connect 127.0.0.1) \
  >"$work/tolvane.log" 2>&1 &
tool_pid=$!

# utime + stime of the program, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$tool_pid/stat"; }
now() { date +%s.%N; }

# The window opens, connects and settles before the measurement starts: the poll has read
# every block, and the text cursor, 10 s after the last input, has stopped blinking, as it does
# for a tool left connected to watch a converter. LIVE_CPU_SETTLE shortens or lengthens that.
sleep "${LIVE_CPU_SETTLE:-12}"
kill -0 "$tool_pid" 2>/dev/null || { echo "live_cpu.sh: tolvane ended early" >&2; cat "$work/tolvane.log" >&2; exit 1; }
t0=$(now)
c0=$(ticks)
sleep "$seconds"
c1=$(ticks)
t1=$(now)

kill "$tool_pid"
wait "$tool_pid" 2>/dev/null || true
tool_pid=""
kill -INT "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
requests=$(sed -n 's/.*stopped after \([0-9]*\) requests.*/\1/p' "$work/sim.log")
echo "requests served by pcs-sim: ${requests:-?} (the poll reads two blocks a pass)"
if [ "${requests:-0}" -lt "$seconds" ]; then
  echo "live_cpu.sh: the program did not poll the simulator" >&2
  exit 1
fi
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { printf "cpu of one core: %.2f %%\n", 100 * (c1 - c0) / hz / (t1 - t0) }'
