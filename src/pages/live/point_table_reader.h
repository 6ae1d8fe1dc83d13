#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The line reader of the point-table file. It knows nothing of what the file means: it finds a
// section line, then takes one data line per read and cuts it into comma-separated fields that
// a format turns into the caller's variables.
//
// The whole file is read and decoded at open (UTF-8 when it is valid UTF-8, GBK otherwise), so
// every text it hands out is UTF-8. Every copy out of the file is bounded: a line keeps at most
// kLineChars characters (the rest of that line is dropped, the next read takes the next line),
// and a name keeps at most the number of characters its target allows.
//
// Diagnostics go to standard output, as the tool has always printed them.
class Cfile {
 public:
  // Longest line, in characters; the rest of a longer line is dropped.
  static constexpr std::size_t kLineChars = 511;

  // The target of an 's' conversion: the field's text, cut after maxChars characters (whole
  // UTF-8 characters are kept, never half of one).
  struct Text {
    std::string* target;
    std::size_t maxChars;
  };

  // One argument of read(). Only the targets the conversions know can be built, so a wrong
  // pointer type does not compile: int16_t* for 'd' and 'x', double* for 'f', Text for 's'.
  // A null pointer (or an argument whose kind does not fit its conversion) makes the read
  // fail with that conversion's diagnostic, like a missing argument.
  class Arg {
   public:
    Arg(std::int16_t* p) : m_kind(p ? Kind::kInt16 : Kind::kNone), m_int16(p) {}
    Arg(double* p) : m_kind(p ? Kind::kDouble : Kind::kNone), m_double(p) {}
    Arg(Text t) : m_kind(t.target ? Kind::kText : Kind::kNone), m_text(t) {}
    Arg(std::nullptr_t) {}

   private:
    friend class Cfile;
    enum class Kind { kNone, kInt16, kDouble, kText };
    Kind m_kind = Kind::kNone;
    std::int16_t* m_int16 = nullptr;
    double* m_double = nullptr;
    Text m_text{nullptr, 0};
  };

  Cfile() = default;
  ~Cfile();
  Cfile(const Cfile&) = delete;
  Cfile& operator=(const Cfile&) = delete;

  // Reads and decodes the whole file; false when a file is already open, the path is null or
  // empty, or the file cannot be read.
  bool open(const char* path);
  void close();

  // Moves to the line after the first line (from here on) whose first field is `section`.
  bool find(const char* section);

  // Consumes one data line and stores its fields through the arguments as the format says;
  // 1 on success, 0 on failure (the arguments stored before a failing conversion keep their
  // new values). Formats: "%" cuts the next field, d/x/f/s convert the current field, "/d",
  // "/x", "/f", "/s" cut and convert the next '/'-separated part of the current field.
  template <typename... Args>
  requires(std::is_constructible_v<Arg, Args>&&...) int read(const char* format, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      return read(format, std::span<const Arg>());
    } else {
      const Arg list[] = {Arg(std::forward<Args>(args))...};
      return read(format, std::span<const Arg>(list));
    }
  }
  int read(const char* format, std::span<const Arg> args);

  // The next line that is not empty once its leading run of `delimiter` (and CR) and its
  // comment are dropped.
  bool getValidLine(std::string* line, char delimiter);

  // Drops, in place, the leading run of characters that are `ch` or CR.
  static void trimLeading(std::string* text, char ch);

 private:
  bool nextLine(std::string* line);

  bool m_open = false;
  std::string m_text;  // the decoded file, CR LF turned into LF
  std::size_t m_pos = 0;
};
