#!/usr/bin/env bash
# An independent Modbus master (mbpoll) reads and writes pcs-sim: over Modbus TCP on a free
# port, and over Modbus RTU on a socat pty pair, pcs-sim serving one end and mbpoll the other.
# Usage: pcs_sim_mbpoll_test.sh PATH-TO-pcs-sim. Exits 77 (skipped) without mbpoll or socat.
set -uo pipefail

sim=${1:?usage: $0 PATH-TO-pcs-sim}
for tool in mbpoll socat timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (Debian packages mbpoll, socat)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pcs-sim-mbpoll.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# wait_for FILE PATTERN: up to 10 s until PATTERN shows in FILE.
wait_for() {
  for _ in $(seq 100); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$2' in $1:"
  cat "$1" 2>/dev/null
  return 1
}

# poll NAME ARGS...: one mbpoll run, bounded in time; its output goes to $work/NAME.
poll() {
  local name=$1
  shift
  timeout 15 mbpoll "$@" >"$work/$name" 2>&1
}

# expect NAME REFERENCE VALUE: mbpoll's output NAME shows VALUE at REFERENCE.
expect() {
  if ! grep -Eq "^\[$2\]:[[:space:]]+$3([[:space:]]|\$)" "$work/$1"; then
    fail "$1: expected [$2] = $3"
    sed -n '/Polling/,$p' "$work/$1"
  fi
}

# start_sim NAME ARGS...: pcs-sim in the background, its output in $work/NAME.
start_sim() {
  local name=$1
  shift
  "$sim" "$@" >"$work/$name" 2>&1 &
  pids+=($!)
}

# --- Modbus TCP ------------------------------------------------------------------------------
start_sim tcp.out --port 0 --set 135=300 --set 136=0xFFFB
tcp_pid=${pids[-1]}
wait_for "$work/tcp.out" "Modbus TCP on" || exit 1
port=$(sed -n 's/.*Modbus TCP on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/tcp.out")
echo "pcs-sim serves Modbus TCP on port $port"
tcp=(-m tcp -p "$port" -o 2 -1)

# -0: the reference is the register number on the wire.
poll tcp-measurements "${tcp[@]}" -0 -r 101 -c 3 127.0.0.1 || fail "mbpoll read 101-103"
expect tcp-measurements 101 4002
expect tcp-measurements 102 3998
expect tcp-measurements 103 4001
# Without -0 mbpoll counts from 1: its reference 136 is register 135.
poll tcp-setpoints "${tcp[@]}" -r 136 -c 2 127.0.0.1 || fail "mbpoll read 135-136"
expect tcp-setpoints 136 300
expect tcp-setpoints 137 '65531 \(-5\)'
# The device name text: "QDX003" in registers 17-19.
poll tcp-name "${tcp[@]}" -0 -t 4:hex -r 17 -c 3 127.0.0.1 || fail "mbpoll read 17-19"
expect tcp-name 17 0x5144
expect tcp-name 18 0x5830
expect tcp-name 19 0x3033
# A write, read back.
poll tcp-write -m tcp -p "$port" -o 2 -0 -r 650 127.0.0.1 1 || fail "mbpoll write 650"
poll tcp-readback "${tcp[@]}" -0 -r 650 127.0.0.1 || fail "mbpoll read 650"
expect tcp-readback 650 1
# A register the converter does not have.
if poll tcp-unknown "${tcp[@]}" -0 -r 34 127.0.0.1; then fail "register 34 was served"; fi
grep -q "Illegal data address" "$work/tcp-unknown" || fail "register 34: no illegal data address"

# SIGTERM ends pcs-sim with exit code 0.
kill -TERM "$tcp_pid"
wait "$tcp_pid"
rc=$?
pids=("${pids[@]/$tcp_pid/}")
[ "$rc" -eq 0 ] || fail "pcs-sim exited with $rc after SIGTERM"
grep -q "stopped after" "$work/tcp.out" || fail "pcs-sim did not report its stop"

# Non-remote mode refuses the write.
start_sim nonremote.out --port 0 --non-remote
wait_for "$work/nonremote.out" "Modbus TCP on" || exit 1
port2=$(sed -n 's/.*Modbus TCP on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/nonremote.out")
if poll nonremote-write -m tcp -p "$port2" -o 2 -0 -r 650 127.0.0.1 1; then
  fail "non-remote pcs-sim accepted a write"
fi
poll nonremote-read -m tcp -p "$port2" -o 2 -1 -0 -r 650 127.0.0.1 || fail "non-remote read 650"
expect nonremote-read 650 0

# --- Modbus RTU on a pty pair -----------------------------------------------------------------
socat -d -d "pty,raw,echo=0,link=$work/ttyA" "pty,raw,echo=0,link=$work/ttyB" \
  >"$work/socat.out" 2>&1 &
pids+=($!)
wait_for "$work/socat.out" "starting data transfer loop" || exit 1
start_sim rtu.out --serial "$work/ttyA" --baud 19200 --set 700=3 --set 701=123
wait_for "$work/rtu.out" "Modbus RTU on" || exit 1
echo "pcs-sim serves Modbus RTU on $work/ttyA; mbpoll uses $work/ttyB"
rtu=(-m rtu -a 1 -b 19200 -P none -s 1 -o 2 -1)

poll rtu-serial "${rtu[@]}" -0 -r 700 -c 2 "$work/ttyB" || fail "mbpoll RTU read 700-701"
expect rtu-serial 700 3
expect rtu-serial 701 123
poll rtu-model "${rtu[@]}" -0 -t 4:hex -r 1 -c 2 "$work/ttyB" || fail "mbpoll RTU read 1-2"
expect rtu-model 1 0x5043  # "PC"
expect rtu-model 2 0x532D  # "S-"
poll rtu-write -m rtu -a 1 -b 19200 -P none -o 2 -0 -r 749 "$work/ttyB" 1 ||
  fail "mbpoll RTU write 749"
poll rtu-readback "${rtu[@]}" -r 750 "$work/ttyB" || fail "mbpoll RTU read 749"
expect rtu-readback 750 1

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "mbpoll read and wrote pcs-sim over TCP and RTU"
