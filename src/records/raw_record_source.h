#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace records {

// The bytes of a raw record file, read front to back: from the file itself, or from memory
// (tests, fuzzing).
class RawSource {
 public:
  virtual ~RawSource() = default;
  // Fills `out` as far as the source goes; fewer bytes only at its end (or on a read error).
  virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
  // True when reading stopped on an error rather than at the end.
  virtual bool Failed() const { return false; }
};

class MemorySource : public RawSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : m_rest(bytes) {}
  std::size_t Read(std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> m_rest;
};

class FileSource : public RawSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool Open(const std::string& path);
  std::size_t Read(std::span<std::uint8_t> out) override;
  bool Failed() const override { return m_failed; }
  void Close();

 private:
  std::FILE* m_file = nullptr;
  bool m_failed = false;
};

}  // namespace records
