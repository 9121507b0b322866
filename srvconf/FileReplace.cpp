/*
 * Replaces a file's contents in one rename. ReplaceFileContents resolves the path, writes the
 * bytes to a mkstemp file beside the target with the old permission bits and flushes it, then
 * renames it over the target and flushes the directory. WriteAll goes on through partial writes.
 */
#include "FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // write may store fewer bytes than asked; the loop drops what was written and tries again, and
    // an interrupted call is simply repeated.
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A symbolic link is written through, as an in-place write would: the link stays a link.
std::string ResolvedPath(const std::string& path) {
  char buf[PATH_MAX];
  // realpath fails for a target that does not exist yet; the requested path is then used as given,
  // so a new file is created there.
  return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
}

// Makes the rename itself durable; a failure here no longer changes the outcome.
void SyncDirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // Example: "a.conf" gives ".", "/a.conf" gives "/", "/etc/x/a.conf" gives "/etc/x".
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool ReplaceFileContents(const std::string& requested, std::string_view bytes) {
  const std::string path = ResolvedPath(requested);
  std::string temp = path + ".XXXXXX";
  // mkstemp fills in the six X's in place, so temp holds the real name afterwards.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat old {};
  // Without an old file the new one gets 0644 rather than mkstemp's 0600.
  mode_t mode = (::stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : 0644;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close runs even when an earlier step failed, so the descriptor is released; its own failure
  // fails the call too.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncDirectoryOf(path);
  return true;
}
