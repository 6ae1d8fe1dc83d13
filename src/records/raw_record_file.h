#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace records {

// A raw record file as the converter streams it: bytes stored unchanged. Create() empties the
// file. Any failed write is remembered and Close() reports it, so a file cut short by a full
// disk is never taken for a whole one.
class RawRecordFile {
 public:
  RawRecordFile() = default;
  ~RawRecordFile();
  RawRecordFile(const RawRecordFile&) = delete;
  RawRecordFile& operator=(const RawRecordFile&) = delete;

  bool Create(const std::string& path);
  // False when the file is not open or anything has failed since Create().
  bool Write(const void* data, std::size_t size);
  // Flushes and closes; false when anything since Create() failed.
  bool Close();

 private:
  std::FILE* m_file = nullptr;
  bool m_failed = false;
};

}  // namespace records
