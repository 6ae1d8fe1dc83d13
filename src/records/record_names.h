#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The names of the codes and columns in the record files: constant tables of fixed-width rows.
// A row holds a text ended by a NUL inside the row; it is written up to that NUL, blanks at its
// end included, and an empty row writes nothing. The texts are kept here in UTF-8; the files
// store them in code page 936, where each row (its NUL included) fits the row width.

class NameTable {
 public:
  NameTable(std::size_t rowWidth, std::vector<std::string> rows);

  std::size_t Size() const { return m_rows.size(); }
  // Bytes of a row in code page 936, its NUL included.
  std::size_t RowWidth() const { return m_rowWidth; }
  // The row of `code`; empty for a code beyond the table (a converter may send any code byte,
  // and a name it has no row for is written as an empty one).
  std::string_view operator[](std::size_t code) const {
    return code < m_rows.size() ? std::string_view(m_rows[code]) : std::string_view();
  }

 private:
  std::size_t m_rowWidth;
  std::vector<std::string> m_rows;
};

// The block readers' tables, by the code byte of a downloaded record. They carry no separators.
extern const NameTable AlarmNamesEn;    // 176 rows of 17 bytes
extern const NameTable AlarmNamesZh;    // 176 rows of 17 bytes
extern const NameTable OperateNamesEn;  // 147 rows of 17 bytes
extern const NameTable OperateNamesZh;  // 147 rows of 30 bytes

// The raw-file exports' tables. Every non-empty row ends with its own comma, so a name supplies
// its column separator.
extern const NameTable HistoryAlarmNames;     // 512 rows of 200 bytes, alarm code 0 to 511
extern const NameTable OperateSettingNames;   // 401 rows of 200 bytes, setting 0 to 400
extern const NameTable StatusNames;           // 270 rows of 100 bytes, status code 0 to 269
extern const NameTable AnalogLogColumnNames;  // 100 rows of 100 bytes, the analog CSV header
extern const NameTable FaultChannelNames;     // 46 rows of 100 bytes, channel 0 to 45
