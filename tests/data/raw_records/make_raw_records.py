#!/usr/bin/env python3
"""Writes the raw record fixtures of the record page's "Make" tests into this folder.

Each file is a run of fixed-size records, little-endian unless noted. The values follow simple
formulas that the tests repeat to build the expected CSV text.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def record_time(year, month, day, hour, minute, second):
    return struct.pack("<HHBBBB", year, month, day, hour, minute, second)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# analog_data.dat: 16 records of a time and 100 big-endian values.
AGING_POWER = [9000, -9000, 8999, 8000, -8000, -7999, 7999, 12000,
               -32768, 0, 100, 8500, -7000, 9001, 5, 6]


def analog_value(k, n):
    if n == 16:
        return 30 + 4 * k
    if n == 21:
        return AGING_POWER[k]
    return (k * 1000 + n * 37) % 4000 - 2000


analog = b""
for k in range(16):
    analog += record_time(2024, 6, 15, 12, k, (7 * k) % 60)
    analog += b"".join(struct.pack(">h", analog_value(k, n)) for n in range(100))
write("analog_data.dat", analog)

# History_Alarm.log: code, start time, end time.
alarms = [
    (0, (2024, 6, 15, 10, 0, 0), (2024, 6, 15, 10, 5, 0)),
    (137, (2024, 6, 15, 11, 0, 1), (2024, 0, 15, 11, 0, 2)),
    (256, (2024, 6, 15, 11, 30, 0), (2024, 6, 0, 11, 31, 0)),
    (0xFFFF, (2024, 12, 31, 23, 59, 59), (2025, 1, 1, 0, 0, 0)),
    (137, (2024, 7, 1, 8, 9, 10), (2024, 7, 1, 8, 9, 11)),
    (512, (2024, 7, 2, 1, 2, 3), (0, 0, 0, 0, 0, 0)),
]
write("History_Alarm.log", b"".join(
    struct.pack("<H", code) + record_time(*start) + record_time(*end)
    for code, start, end in alarms))

# operaterecord.log: code, time, previous and new value (signed).
operations = [
    (0, (2024, 6, 15, 9, 0, 0), 0, 0),
    (1, (2024, 6, 15, 9, 0, 1), 0, 1),
    (44, (2024, 6, 15, 9, 1, 0), -300, 1500),
    (400, (2024, 6, 15, 9, 2, 0), 32767, -32768),
    (401, (2024, 6, 15, 9, 3, 0), 7, 8),
]
write("operaterecord.log", b"".join(
    struct.pack("<H", code) + record_time(*t) + struct.pack("<hh", prev, new)
    for code, t, prev, new in operations))

# Status_Log.log: code, time, previous and new value (unsigned).
changes = [
    (0, (2024, 6, 15, 8, 0, 0), 0, 1),
    (16, (2024, 6, 15, 8, 0, 1), 1, 0),
    (268, (2024, 6, 15, 8, 0, 2), 0, 65535),
    (269, (2024, 6, 15, 8, 0, 3), 2, 3),
    (270, (2024, 6, 15, 8, 0, 4), 4, 5),
    (0xFFFF, (2024, 6, 15, 8, 0, 5), 40000, 1),
]
write("Status_Log.log", b"".join(
    struct.pack("<H", code) + record_time(*t) + struct.pack("<HH", prev, new)
    for code, t, prev, new in changes))


# FaultRecord.dat: one block of 56 samples of 46 channels, then its time bytes.
def fault_sample(s, c):
    return s * 100 + c * 7 - 2000


fault = bytearray(5160)
for s in range(56):
    for c in range(46):
        struct.pack_into("<h", fault, 2 * (46 * s + c), fault_sample(s, c))
fault[5152:5158] = bytes([6, 0xE8, 13, 15, 2, 1])  # month, year, hour, day, second, minute
write("FaultRecord.dat", bytes(fault))

# Setting.log: settings 0 to 400.
write("Setting.log", b"".join(struct.pack("<h", 3 * n - 600) for n in range(401)))
