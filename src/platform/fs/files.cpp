#include "platform/fs/files.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::fs {

namespace {

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

bool StatIs(const std::string& path, mode_t type) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

std::string ProgramDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return WorkingDirectory();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      const std::string exe(buffer.data(), static_cast<std::size_t>(length));
      return exe.substr(0, exe.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);  // the link may have been cut off: ask again
  }
}

std::string WorkingDirectory() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "./";
    buffer.resize(buffer.size() * 2);
  }
  return WithTrailingSlash(buffer.data());
}

bool MakeFolder(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ignored;  // the answer is whether the folder is there afterwards
  std::filesystem::create_directories(path, ignored);
  return IsFolder(path);
}

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool IsFolder(const std::string& path) {
  return StatIs(path, S_IFDIR);
}

bool IsFile(const std::string& path) {
  return StatIs(path, S_IFREG);
}

bool OpenWithDesktop(const std::string& path) {
  // The program never changes its environment, so reading it from any thread is safe.
  const char* override = std::getenv("TOLVANE_OPENER");  // NOLINT(concurrency-mt-unsafe)
  std::string opener = override != nullptr && *override != '\0' ? override : "xdg-open";
  std::string argument = path;
  char* argv[] = {opener.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Reaped on a thread of its own so that the caller never waits and no zombie is left.
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the opener runs all the same; only its exit status lingers.
  }
  return true;
}

}  // namespace platform::fs
