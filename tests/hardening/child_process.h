// Runs a piece of a test in a child process: as an unprivileged user (the
// permission bits of files bind root only through such a child), or with a
// limit on the size of the files it writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace henkan::test {

struct TChildLimits {
  bool Unprivileged = false;  // when running as root: become "nobody" first
  int64_t FileSizeLimit = -1; // bytes a file may grow to; -1 for no limit
};

// Runs Body in a forked child under Limits and returns the text it
// returned; a child that dies returns "child died: <status>".
std::string RunInChild(const TChildLimits& Limits, const std::function<std::string()>& Body);

// For a child's Body: mounts a file system of Bytes (whole pages) on Folder,
// seen by this process alone, and fills it until it has no room left after
// Keep has been written into it (so that the next byte written anywhere in
// it fails with "no space"). Returns "" when done, else why it could not be.
std::string MountFullFileSystem(const std::string& Folder, int64_t Bytes, const std::string& KeepName,
                                const std::string& KeepContent);

}  // namespace henkan::test
