#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform::text {

// A text file written the way the engineers' spreadsheet programs read it: every "\n" becomes
// CR LF and the UTF-8 text is stored in GBK. Create() empties the file. Any failed write is
// remembered, and Close() reports it, so a full disk is never taken for a finished file.
//
// A "\r\n" already in the text is kept as it is (also when one Write() ends with the "\r" and
// the next begins with the "\n"), never doubled to "\r\r\n"; a lone "\r" is kept too. After the
// first failure nothing more is written, so a file never has a hole in its middle.
class CsvTextFile {
 public:
  enum class Encoding { Gbk, Utf8 };

  CsvTextFile() = default;
  ~CsvTextFile();
  CsvTextFile(const CsvTextFile&) = delete;
  CsvTextFile& operator=(const CsvTextFile&) = delete;

  bool Create(const std::string& path, Encoding encoding = Encoding::Gbk);
  bool IsOpen() const { return m_file != nullptr; }
  // False when the file is not open or anything has failed since Create().
  bool Write(std::string_view utf8);
  // Hands what was written so far to the system, so that a reader of the file sees it; false when
  // anything since Create() failed.
  bool Flush();
  // Flushes and closes; false when anything since Create() failed.
  bool Close();
  bool Failed() const { return m_failed; }
  // errno of the first failure, 0 when none.
  int ErrorNumber() const { return m_errno; }

 private:
  std::FILE* m_file = nullptr;
  Encoding m_encoding = Encoding::Gbk;
  bool m_failed = false;
  int m_errno = 0;
  bool m_lastWasCr = false;  // the text written so far ends with '\r'

  void Fail(int error);
};

}  // namespace platform::text
