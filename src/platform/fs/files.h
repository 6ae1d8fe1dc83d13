#pragma once

#include <string>

namespace platform::fs {

// The folder that holds the running program, with a trailing '/'.
std::string ProgramDirectory();
// The process's working directory, with a trailing '/'.
std::string WorkingDirectory();

// Makes the folder and any missing parents; true when it exists afterwards.
bool MakeFolder(const std::string& path);
bool RemoveFile(const std::string& path);
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);

// Opens a folder (or file) with the desktop's opener (xdg-open), started directly without a
// shell and not waited for; false when the opener could not be started.
bool OpenWithDesktop(const std::string& path);

}  // namespace platform::fs
