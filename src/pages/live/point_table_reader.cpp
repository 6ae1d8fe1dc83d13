#include "pages/live/point_table_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <system_error>

#include "platform/text/encoding.h"

namespace {

void Say(const char* text) {
  std::fputs(text, stdout);
}

// White space as the C locale knows it; the line reader consumes it after every line end.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsConversion(char c) {
  return c == 'd' || c == 'x' || c == 'f' || c == 's';
}

// Bytes taken by the first maxChars UTF-8 characters of text (all of it when shorter).
std::size_t Utf8PrefixBytes(std::string_view text, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {  // not a continuation byte: a character starts here
      if (chars == maxChars) return i;
      ++chars;
    }
  }
  return text.size();
}

void TrimLeading(std::string_view* text, char ch) {
  std::size_t n = 0;
  while (n < text->size() && ((*text)[n] == ch || (*text)[n] == '\r')) ++n;
  text->remove_prefix(n);
}

// Cuts the next part of `text` up to `separator` or CR into `part`; the rest, which still
// begins with that separator, stays in `text`. An empty `text` leaves `part` as it was: a
// used-up line repeats its last field.
void CutNext(std::string_view* text, char separator, std::string* part) {
  if (text->empty()) return;
  TrimLeading(text, separator);
  const char stops[] = {separator, '\r', '\0'};
  const std::size_t end = std::min(text->find_first_of(stops), text->size());
  part->assign(text->substr(0, end));
  text->remove_prefix(end);
}

// Decimal or hexadecimal integer as the C library's string-to-long reads it (leading white
// space, a sign, for base 16 an optional 0x), saturated to 32 bits, then cut to 16 bits.
std::int16_t ParseInt16(std::string_view text, int base) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  auto digit = [&](std::size_t at) -> int {
    if (at >= text.size()) return -1;
    const char c = text[at];
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] | 0x20) == 'x' &&
      digit(i + 2) >= 0) {
    i += 2;
  }
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (int d = digit(i); d >= 0; d = digit(++i)) {
    value = std::min(value * base + d, kLimit);
  }
  if (negative) value = -value;
  value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// A decimal floating-point number, independent of the locale; 0 when there is none.
double ParseDouble(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;  // no second sign
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  double value = 0.0;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity or zero, as the C library gives.
    const std::string_view number(first, static_cast<std::size_t>(end - first));
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const std::string_view whole = mantissa.substr(0, mantissa.find('.'));
    const bool tiny = e != std::string_view::npos ? number.substr(e + 1).starts_with('-')
                                                  : whole.find_first_not_of('0') == whole.npos;
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

Cfile::~Cfile() {
  close();
}

bool Cfile::open(const char* path) {
  if (m_open || path == nullptr || *path == '\0') return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::string bytes;
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;  // a folder, or a read error

  // The file was written on PCs that end lines with CR LF; a line end is LF either way.
  const std::string text = platform::text::DecodeUtf8OrGbk(bytes);
  m_text.clear();
  m_text.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) m_text += text[i];
  }
  m_pos = 0;
  m_open = true;
  return true;
}

void Cfile::close() {
  m_open = false;
  m_text.clear();
  m_text.shrink_to_fit();
  m_pos = 0;
}

void Cfile::trimLeading(std::string* text, char ch) {
  if (text == nullptr || text->empty()) return;
  std::string_view view(*text);
  TrimLeading(&view, ch);
  text->erase(0, text->size() - view.size());
}

// One physical line (at least one character), then all the white space after it, so that the
// next line starts at its first visible character.
bool Cfile::nextLine(std::string* line) {
  auto skipBlanks = [this] {
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
  };
  // Only the file's first line can begin with a line end; it is an empty line like any other.
  if (m_pos < m_text.size() && m_text[m_pos] == '\n') skipBlanks();
  if (m_pos >= m_text.size()) return false;

  const std::size_t end = std::min(m_text.find('\n', m_pos), m_text.size());
  std::string_view text(m_text.data() + m_pos, end - m_pos);
  m_pos = end;
  skipBlanks();

  text = text.substr(0, std::min(text.find('\0'), text.size()));  // a NUL ends the text
  line->assign(text.substr(0, Utf8PrefixBytes(text, kLineChars)));
  return true;
}

bool Cfile::getValidLine(std::string* line, char delimiter) {
  if (!m_open || line == nullptr) {
    Say("ConfigFile::getValidLine fp is error \r\n");
    return false;
  }
  line->clear();
  for (;;) {
    if (!nextLine(line)) {
      Say("ConfigFile::getValidLine fscanf is error \r\n");
      return false;
    }
    trimLeading(line, delimiter);
    const std::size_t comment = line->find("//");
    if (comment != std::string::npos) line->resize(comment);
    if (!line->empty()) return true;
  }
}

bool Cfile::find(const char* section) {
  if (!m_open || section == nullptr || *section == '\0') {
    Say("ConfigFile::find fp is error \r\n");
    return false;
  }
  std::string line;
  for (;;) {
    if (!getValidLine(&line, ',')) {
      std::printf("ConfigFile::find getValidLine %s is error \r\n", section);
      return false;
    }
    std::string_view rest(line);
    std::string field;
    CutNext(&rest, ',', &field);
    if (field == section) return true;
  }
}

int Cfile::read(const char* format, std::span<const Arg> args) {
  if (!m_open || format == nullptr || *format == '\0') {
    Say("ConfigFile::read fp is error \r\n");
    return 0;
  }
  std::string line;
  if (!getValidLine(&line, '\t')) {
    Say("ConfigFile::read getValidLine is error \r\n");
    return 0;
  }

  std::string_view rest(line);
  std::string field;  // cut from the line by '%'; the '/' cuts eat it from the front
  std::string sub;
  std::size_t next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p == '%') {
      CutNext(&rest, ',', &field);
      continue;
    }
    const bool isSub = *p == '/';
    if (isSub) {
      if (!IsConversion(p[1])) continue;
      ++p;
      std::string_view left(field);
      CutNext(&left, '/', &sub);
      field.erase(0, field.size() - left.size());
    } else if (!IsConversion(*p)) {
      continue;
    }

    const char letter = *p;
    const std::string_view source(isSub ? sub : field);
    const Arg none(nullptr);
    const Arg& arg = next < args.size() ? args[next] : none;
    ++next;
    using Kind = Arg::Kind;
    bool stored = false;
    switch (letter) {
      case 'd':
      case 'x':
        stored = arg.m_kind == Kind::kInt16;
        if (stored) *arg.m_int16 = ParseInt16(source, letter == 'd' ? 10 : 16);
        break;
      case 'f':
        stored = arg.m_kind == Kind::kDouble;
        if (stored) *arg.m_double = ParseDouble(source);
        break;
      default:  // 's'
        stored = arg.m_kind == Kind::kText;
        if (stored) {
          const std::size_t bytes = Utf8PrefixBytes(source, arg.m_text.maxChars);
          arg.m_text.target->assign(source.substr(0, bytes));
        }
        break;
    }
    if (!stored) {
      // "dd" names a field conversion, "d" a '/' one.
      const std::string which = isSub ? std::string(1, letter) : std::string(2, letter);
      std::printf("ConfigFile::read pInt %s is error \r\n", which.c_str());
      return 0;
    }
  }
  return 1;
}
