#pragma once

#include <string>

namespace test {

// A fresh, uniquely named folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes. Each test gets its own, so tests can run in parallel.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, with a trailing '/'.
  const std::string& Path() const { return m_path; }
  // Path() + name.
  std::string File(const std::string& name) const { return m_path + name; }

 private:
  std::string m_path;
};

// The whole content of a file ("" when it cannot be read), and a file written at once; for
// checking what the code under test wrote and for laying out inputs in a TempDir.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& content);

}  // namespace test
