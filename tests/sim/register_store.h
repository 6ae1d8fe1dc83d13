#pragma once

// The converter's holding registers as the simulator serves them: a thread-safe map from
// register number to a 16-bit value. A register is either defined (it has a value) or unknown
// (a request that touches it is refused with exception 2, illegal data address).
//
// Default map (LoadDefaults; register numbers as sent on the wire):
//
//   1-16      device model text "PCS-30K-3PH" (ASCII, two characters per register, high byte
//             first, zero padded)
//   17-24     device name / serial text "QDX0032024SIM001" (the first six characters are the
//             model code that the firmware-update handshake checks)
//   32-33     state words: 0x0806 (states 1 running, 2 grid-tied, 11 remote control) and
//             0x0001 (state 16, BMS link up)
//   36-47     alarm words, 0 (no alarm raised)
//   101-200   measurements, 0 except (the units are the shipped point table's):
//               101-103  grid voltages A, B, C, 0.1 V: 4002, 3998, 4001 (the calibration
//                        compares them with the rated 400.0 V of voltage level 1)
//               104-106  output currents A, B, C, 0.1 A: 12, 11, 12
//               107      grid frequency, 0.01 Hz: 5000
//               108-111  active 0.8 kW, reactive 0.1 kvar, apparent 0.8 kVA, PF 0.990
//               112-118  inverter voltages 4003, 3999, 4000, currents 12, 11, 12, 50.00 Hz
//               119-122  DC bus 760.0 V, battery 720.0 V, 1.2 A, 0.9 kW
//               123-128  SOC 65.5 %, SOH 98.2 %, cells 3.352 / 3.338 V, BMS limits 100.0 A
//               129-132  IGBT 45.2, inductor 41.8, ambient 25.6 deg C; insulation 2000 kOhm
//               133-134  positive / negative bus voltage, 0.1 V: 3800, 3800
//               142-143  DC voltage 0.1 V: 7200; DC current 0.1 A: 15
//               155-157  output currents A, B, C as compared by the current calibration: 12, 11, 12
//               161      DC inductor current, 0.1 A: 14
//   135-136   active / reactive power setpoints (x10), 0
//   149       aging / calibration mode command, 0
//   300-333   communication settings: 300-303 IP 192.168.1.100, 304-307 mask 255.255.255.0,
//             308-311 gateway 192.168.1.1, 312-314 MAC 00-11-22-33-44-55, 316 Modbus address 1,
//             320 baud-rate code 0 (19200), 325 interface type 1, 326 protocol 0,
//             327 EMS/TCP time-out 60, 328 input IO 0, 329 BMS time-out 60, 330 BMS protocol 0,
//             331 default grid mode 0, 332 beep 1, 333 factory reset command 0; the rest 0
//   544-551   version text "ARM1.02-DSP1.05"
//   650-657   run commands (start 650, stop 651, clear fault 652, grid-tied 653, off grid 654,
//             DC soft start 656, restart 657), 0
//   700-706   700-701 serial number parts 24 and 60017 (shown as 2460017), 702/704/705 factory
//             commands 0, 706 machine kind 65 ("ST")
//   748-815   device settings: 748 voltage level 1 (400 V), 749 frequency 0 (50 Hz), 750 wiring
//             0, 755 model 0, 756-757 0, 790 island detection 1, 791 ride-through 1, 792/794
//             power control modes 0, 800 grid code 0, 808-815 battery parameters (0.1 units)
//             7500, 7600, 50, 900, 900, 6000, 8000, 100; the rest 0
//   948-967   calibration coefficients, 1000 each; the measurements that they calibrate read
//             as calibration_model.h says (as set while every coefficient is 1000)
//   1017-1022 real-time clock as read back: 24, 6, 15, 12, 30, 45 (2024.6.15 12.30.45)
//   2421      reset command, 0
//   4001-4008 clock setting (4001-4006) and parameter unlock (4007-4008), 0
//
// Everything else is unknown.

#include <bitset>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sim {

class RegisterStore {
 public:
  // Starts with the default map.
  RegisterStore();

  // Forgets every register, then defines the default map.
  void LoadDefaults();
  // Forgets every register.
  void Clear();

  // Defines the register (if it was unknown) and gives it the value.
  void Set(std::uint16_t reg, std::uint16_t value);
  // Set for consecutive registers from `first`.
  void Set(std::uint16_t first, std::span<const std::uint16_t> values);
  // Text into `count` registers from `first`: two characters per register, high byte first,
  // zero padded; characters beyond 2 * count are dropped.
  void SetText(std::uint16_t first, std::uint16_t count, std::string_view text);
  // Makes registers unknown.
  void Undefine(std::uint16_t reg);
  void Undefine(std::uint16_t first, std::uint16_t count);

  bool IsDefined(std::uint16_t reg) const;
  // nullopt when the register is unknown. A calibrated measurement (calibration_model.h) reads
  // as its coefficients make it: Set gives its value under coefficients of 1000.
  std::optional<std::uint16_t> Get(std::uint16_t reg) const;

  // All or nothing, in one step with respect to other callers: nullopt (and no change) when
  // any register of the range is unknown or the range runs past register 65535.
  std::optional<std::vector<std::uint16_t>> Read(std::uint16_t start, std::uint16_t count) const;
  bool Write(std::uint16_t start, std::span<const std::uint16_t> values);

 private:
  static constexpr std::size_t kRegisters = 65536;
  bool RangeDefinedLocked(std::size_t start, std::size_t count) const;
  void SetLocked(std::uint16_t reg, std::uint16_t value);
  void SetTextLocked(std::uint16_t first, std::uint16_t count, std::string_view text);
  void LoadDefaultsLocked();
  // The register as it reads: a calibrated measurement under its coefficients of the moment.
  std::uint16_t ValueLocked(std::uint16_t reg) const;

  mutable std::mutex m_mutex;
  std::vector<std::uint16_t> m_values;
  std::bitset<kRegisters> m_defined;
};

}  // namespace sim
