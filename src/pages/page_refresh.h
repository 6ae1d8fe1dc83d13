#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Analog;

// What the refreshes of the control pages share: the words of a read, the forms in which the
// pages show them, and the program's count of consecutive failed reads.

// Register `index` of a read's data (big-endian bytes as received).
std::uint16_t WordAt(const std::uint8_t* bytes, std::size_t index);

// The register as a signed 16-bit number divided by ten, one decimal: 7500 gives "750.0",
// 0xFF85 (-123) gives "-12.3".
std::string FormatTenths(std::uint16_t value);

// The register as a signed 16-bit decimal: 0xFFFF gives "-1".
std::string FormatSigned(std::uint16_t value);

// A read's outcome in the program's consecutive-failure count (the information page's
// m_timeoutErrorCount, which the main dialog's supervision watches): a good read sets it to 0, a
// failed one adds 1 (a negative count is left as it is). Nothing without the page.
void CountRead(Analog* analogPage, bool ok);
