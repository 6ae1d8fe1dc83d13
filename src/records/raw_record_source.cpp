/*
 * Supplies raw record bytes from an in-memory span, which shrinks as it is read, or from a stdio
 * file, where a short read with the stream's error flag set is remembered for Failed().
 */
#include "records/raw_record_source.h"

#include <algorithm>

namespace records {

std::size_t MemorySource::Read(std::span<std::uint8_t> out) {
  const std::size_t n = std::min(out.size(), m_rest.size());
  std::copy_n(m_rest.begin(), n, out.begin());
  m_rest = m_rest.subspan(n);
  return n;
}

FileSource::~FileSource() {
  Close();
}

bool FileSource::Open(const std::string& path) {
  Close();
  m_failed = false;
  m_file = std::fopen(path.c_str(), "rb");
  return m_file != nullptr;
}

std::size_t FileSource::Read(std::span<std::uint8_t> out) {
  if (m_file == nullptr || out.empty()) return 0;
  const std::size_t n = std::fread(out.data(), 1, out.size(), m_file);
  // A short read without the error flag is the file's end, not a failure.
  if (n < out.size() && std::ferror(m_file) != 0) m_failed = true;
  return n;
}

void FileSource::Close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
}

}  // namespace records
