/*
 * Writes a raw record file through stdio with one failure flag: Create() clears it, any failed
 * open, write, flush or close sets it, and Close() reports it.
 */
#include "records/raw_record_file.h"

namespace records {

RawRecordFile::~RawRecordFile() {
  Close();
}

bool RawRecordFile::Create(const std::string& path) {
  Close();
  m_failed = false;
  m_file = std::fopen(path.c_str(), "wb");
  m_failed = m_file == nullptr;
  return !m_failed;
}

bool RawRecordFile::Write(const void* data, std::size_t size) {
  // Writing before Create() also marks the file failed.
  if (m_file == nullptr) m_failed = true;
  if (m_failed) return false;
  if (std::fwrite(data, 1, size, m_file) != size) m_failed = true;
  return !m_failed;
}

bool RawRecordFile::Close() {
  if (m_file != nullptr) {
    if (std::fflush(m_file) != 0) m_failed = true;
    if (std::fclose(m_file) != 0) m_failed = true;
    m_file = nullptr;
  }
  return !m_failed;
}

}  // namespace records
