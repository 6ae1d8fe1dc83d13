/*
 * Writes UTF-8 text to a file, turning each LF that has no CR before it into CR LF and, for Gbk,
 * converting each chunk before fwrite. Fail() keeps the errno of the first failure, and every
 * later Write(), Flush() and Close() then reports false.
 */
#include "platform/text/csv_text_file.h"

#include <cerrno>

#include "platform/text/encoding.h"

namespace platform::text {

CsvTextFile::~CsvTextFile() {
  Close();
}

bool CsvTextFile::Create(const std::string& path, Encoding encoding) {
  // Close() ends any earlier file first; the resets below then clear its failure, so each Create()
  // starts clean.
  Close();
  m_encoding = encoding;
  m_failed = false;
  m_errno = 0;
  m_lastWasCr = false;
  // Binary: the line ends are made here, the same on every platform.
  m_file = std::fopen(path.c_str(), "wb");
  if (m_file == nullptr) Fail(errno);
  return m_file != nullptr;
}

bool CsvTextFile::Write(std::string_view utf8) {
  if (m_file == nullptr) {
    Fail(EBADF);
    return false;
  }
  if (m_failed) return false;
  std::string text;
  text.reserve(utf8.size() + utf8.size() / 16);
  for (char c : utf8) {
    // m_lastWasCr carries over between calls: Write("a\r") then Write("\nb") writes "a\r\nb", not
    // "a\r\r\nb".
    if (c == '\n' && !m_lastWasCr) text.push_back('\r');
    text.push_back(c);
    m_lastWasCr = c == '\r';
  }
  // Each call's text is converted on its own, so a multibyte character cut between two calls
  // becomes '?'.
  if (m_encoding == Encoding::Gbk) text = Utf8ToGbk(text);
  if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) Fail(errno);
  return !m_failed;
}

bool CsvTextFile::Flush() {
  if (m_file == nullptr) Fail(EBADF);
  if (!m_failed && std::fflush(m_file) != 0) Fail(errno);
  return !m_failed;
}

bool CsvTextFile::Close() {
  if (m_file != nullptr) {
    if (std::fflush(m_file) != 0) Fail(errno);
    if (std::fclose(m_file) != 0) Fail(errno);
    m_file = nullptr;
  }
  return !m_failed;
}

void CsvTextFile::Fail(int error) {
  // Only the first error is kept, and an errno of 0 is stored as EIO, so ErrorNumber() is nonzero
  // after any failure.
  if (!m_failed) m_errno = error != 0 ? error : EIO;
  m_failed = true;
}

}  // namespace platform::text
