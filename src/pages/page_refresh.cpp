/*
 * Turns the big-endian bytes of a register read into words, formats them the way the control pages
 * show them, and feeds each read's outcome into the information page's failure count.
 */
#include "pages/page_refresh.h"

#include <atomic>
#include <charconv>

#include "comm/register_text.h"
#include "pages/live/analog_page.h"

std::uint16_t WordAt(const std::uint8_t* bytes, std::size_t index) {
  // Byte 2*index is the high byte, so bytes 0x1D 0x4C at index 0 give 7500.
  return static_cast<std::uint16_t>((bytes[2 * index] << 8) | bytes[2 * index + 1]);
}

std::string FormatTenths(std::uint16_t value) {
  // Divided in single precision, as the converter's own tools show these values.
  const float shown = static_cast<float>(static_cast<std::int16_t>(value)) / 10.0f;
  char text[32];
  // Precision 1 rounds to one decimal, and 32 chars hold any such value.
  const auto result = std::to_chars(text, text + sizeof text, shown, std::chars_format::fixed, 1);
  return std::string(text, result.ptr);
}

std::string FormatSigned(std::uint16_t value) {
  std::string text;
  comm::Int16ToText(text, value);
  return text;
}

void CountRead(Analog* analogPage, bool ok) {
  if (analogPage == nullptr) return;
  if (ok) {
    analogPage->m_timeoutErrorCount.store(0);
  } else {
    analogPage->RaiseTimeoutErrorCount();
  }
}
