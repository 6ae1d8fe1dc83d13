#pragma once

#include <string>

namespace platform::fs {

// The folder that holds the running program, with a trailing '/'.
std::string ProgramDirectory();
// The process's working directory, with a trailing '/'.
std::string WorkingDirectory();

// Makes the folder and any missing parents; true when it exists afterwards (false when a file
// is in the way).
bool MakeFolder(const std::string& path);
// Removes a file (never a folder); false when nothing was removed.
bool RemoveFile(const std::string& path);
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);

// Opens a folder (or file) with the desktop's opener (xdg-open), started directly without a
// shell, the path as its one argument, and not waited for (a detached thread reaps it); false
// when the opener could not be started. The environment variable TOLVANE_OPENER, when set,
// names another opener (tests use a fake one).
bool OpenWithDesktop(const std::string& path);

}  // namespace platform::fs
