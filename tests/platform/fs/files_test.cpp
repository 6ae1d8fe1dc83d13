/*
 * Tests the platform file helpers against real temporary folders. Program and working directories
 * must come back absolute with a trailing slash, folder creation must make parents and fail when a
 * file is in the way, and removal and kind checks must tell files, folders, links and FIFOs apart.
 * The desktop opener is swapped for a shell script through an environment variable, and the test
 * steps it along with marker files in the temporary folder. Two RAII helpers change the working
 * directory and an environment variable for one scope and undo the change in their destructors.
 */
#include "platform/fs/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

#include "support/temp_dir.h"
#include "support/wait_until.h"

using namespace std::chrono_literals;
namespace fs = platform::fs;

namespace {

// Resolves symlinks and relative parts so the expected value matches what the kernel reports for
// the working directory, for example when the temporary folder is reached through a linked parent.
// Gives an empty string when realpath fails.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX] = {};
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Changes the working directory for one test and puts it back.
class ScopedChdir {
 public:
  // The previous directory is read before chdir so the destructor can return there. A failed chdir
  // only marks the test failed; the test then carries on in the old directory.
  explicit ScopedChdir(const std::string& path) : m_previous(fs::WorkingDirectory()) {
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  // Destructors run in reverse order of construction, so nested instances unwind back to the
  // directory the outermost one started from.
  ~ScopedChdir() { EXPECT_EQ(chdir(m_previous.c_str()), 0); }

 private:
  std::string m_previous;
};

// Sets an environment variable for one scope, overwriting any value it had. The destructor removes
// the variable rather than restoring an earlier value. Only the pointer is kept, so `name` must
// outlive the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { unsetenv(m_name); }

 private:
  const char* m_name;
};

TEST(Files, ProgramDirectoryHoldsThisProgram) {
  const std::string dir = fs::ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir.front(), '/');
  // The folder must contain the running test binary itself as a regular file, under the name it is
  // built with.
  EXPECT_TRUE(fs::IsFile(dir + "platform_fs_tests"));
}

TEST(Files, WorkingDirectoryEndsWithASlash) {
  test::TempDir dir;
  {
    ScopedChdir in(dir.Path());
    // Both sides are compared in resolved form, with the slash added to the expected side.
    EXPECT_EQ(fs::WorkingDirectory(), RealPath(dir.Path()) + "/");
  }
  // This instance is created after the inner one has already restored the original directory, so
  // its destructor returns there at the end of the test.
  ScopedChdir root("/");
  // The root is the one case where the trailing slash is the whole result and must not be doubled.
  EXPECT_EQ(fs::WorkingDirectory(), "/");
}

TEST(Files, MakeFolderMakesTheParentsToo) {
  test::TempDir dir;
  const std::string nested = dir.File("a/b/c");
  EXPECT_TRUE(fs::MakeFolder(nested));
  EXPECT_TRUE(fs::IsFolder(nested));
  // A folder that already exists counts as success, so repeated calls are harmless.
  EXPECT_TRUE(fs::MakeFolder(nested));  // already there
  // A trailing slash in the request is accepted and makes the same folder.
  EXPECT_TRUE(fs::MakeFolder(dir.File("d/e/")));
  EXPECT_TRUE(fs::IsFolder(dir.File("d/e")));
}

TEST(Files, MakeFolderFailsWhenAFileIsInTheWay) {
  test::TempDir dir;
  const std::string file = dir.File("log");
  ASSERT_TRUE(test::WriteFile(file, "x"));
  EXPECT_FALSE(fs::MakeFolder(file));
  // Nothing can be made below a regular file either, and the file itself is left untouched by both
  // attempts.
  EXPECT_FALSE(fs::MakeFolder(file + "/device"));
  EXPECT_FALSE(fs::MakeFolder(""));
  EXPECT_TRUE(fs::IsFile(file));
}

TEST(Files, RemoveFileRemovesFilesOnly) {
  test::TempDir dir;
  const std::string file = dir.File("old.csv");
  ASSERT_TRUE(test::WriteFile(file, "x"));
  EXPECT_TRUE(fs::RemoveFile(file));
  EXPECT_FALSE(fs::IsFile(file));
  // Removing a file that is already gone reports failure.
  EXPECT_FALSE(fs::RemoveFile(file));
  ASSERT_TRUE(fs::MakeFolder(dir.File("sub")));
  // RemoveFile refuses to act on a folder, and the folder survives.
  EXPECT_FALSE(fs::RemoveFile(dir.File("sub")));
  EXPECT_TRUE(fs::IsFolder(dir.File("sub")));
}

TEST(Files, IsFolderAndIsFileTellTheKinds) {
  test::TempDir dir;
  ASSERT_TRUE(test::WriteFile(dir.File("file"), "x"));
  // The symbolic link points at the regular file, and the table expects IsFile to follow it.
  ASSERT_EQ(symlink(dir.File("file").c_str(), dir.File("link").c_str()), 0);
  // A FIFO is neither a folder nor a file in the sense of these checks.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool folder;
    bool file;
  };
  for (const Case& c : {Case{dir.Path(), true, false}, Case{dir.File("file"), false, true},
                        Case{dir.File("link"), false, true}, Case{dir.File("fifo"), false, false},
                        Case{dir.File("missing"), false, false}, Case{"", false, false}}) {
    // The path is streamed with each failure so a failing row can be identified.
    EXPECT_EQ(fs::IsFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(fs::IsFile(c.path), c.file) << c.path;
  }
}

// A stand-in for xdg-open: waits (boundedly) for the test's "go" file, then writes its pid,
// its argument count and its first argument to "called".
constexpr const char* kFakeOpener = R"(#!/bin/sh
here=$(dirname "$0")
i=0
while [ ! -e "$here/go" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done
{ echo $$; echo $#; printf '%s' "$1"; } > "$here/called.tmp"
mv "$here/called.tmp" "$here/called"
)";

TEST(Files, OpenWithDesktopPassesThePathAsOneArgumentAndReapsTheOpener) {
  test::TempDir dir;
  const std::string opener = dir.File("fake-opener");
  ASSERT_TRUE(test::WriteFile(opener, kFakeOpener));
  ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
  // The opener variable points the call at the script instead of the desktop's own opener for this
  // test only.
  ScopedEnv env("TOLVANE_OPENER", opener);

  // The path holds quotes, an apostrophe, a $ variable, a semicolon, backquotes, an ampersand and
  // a newline. The checks on the argument count and the argument's text show that it reached the
  // opener as one unchanged argument.
  const std::string path = dir.Path() + "log/My \"quoted\" folder's $HOME; `id` &\nnext";
  // Must return as soon as the opener is started; the script is still blocked in its wait loop at
  // this point.
  ASSERT_TRUE(fs::OpenWithDesktop(path));
  // The opener is still waiting for "go": the call did not wait for it.
  EXPECT_FALSE(fs::IsFile(dir.File("called")));
  // Creating "go" lets the script leave its wait loop and write its report.
  ASSERT_TRUE(test::WriteFile(dir.File("go"), ""));
  // "called" only appears through the mv from called.tmp, so once it exists its content is
  // complete.
  ASSERT_TRUE(test::WaitUntil([&] { return fs::IsFile(dir.File("called")); }, 10s));

  const std::string called = test::ReadFile(dir.File("called"));
  const auto firstLine = called.find('\n');
  const auto secondLine = called.find('\n', firstLine + 1);
  ASSERT_NE(secondLine, std::string::npos) << called;
  // The pid is kept for the final check. kill(pid, 0) still succeeds on an unreaped zombie, so
  // only ESRCH shows that the opener was reaped.
  const pid_t pid = std::stoi(called.substr(0, firstLine));
  EXPECT_EQ(called.substr(firstLine + 1, secondLine - firstLine - 1), "1");
  // The script prints its argument with printf '%s' and adds no newline, so the rest of the file
  // must equal the path exactly.
  EXPECT_EQ(called.substr(secondLine + 1), path);

  // Once it has ended, nothing of it is left behind, not even a zombie.
  EXPECT_TRUE(test::WaitUntil([&] { return kill(pid, 0) != 0 && errno == ESRCH; }, 10s));
}

TEST(Files, OpenWithDesktopFailsWhenTheOpenerCannotBeStarted) {
  test::TempDir dir;
  // Covers both an absolute path that does not exist and a bare program name; with either, the
  // call must report failure.
  for (const std::string& opener : {dir.File("missing-opener"), std::string("tolvane-no-opener")}) {
    ScopedEnv env("TOLVANE_OPENER", opener);
    EXPECT_FALSE(fs::OpenWithDesktop(dir.Path())) << opener;
  }
  // The script has a valid shebang but is never made executable, so starting it must fail too.
  ASSERT_TRUE(test::WriteFile(dir.File("not-executable"), "#!/bin/sh\n"));
  ScopedEnv env("TOLVANE_OPENER", dir.File("not-executable"));
  EXPECT_FALSE(fs::OpenWithDesktop(dir.Path()));
}

}  // namespace
