// The files SQLite keeps beside a service file: the write-ahead log (-wal) and its index (-shm).
// SQLite makes them with the file's mode and widens only an empty one, so one made while the file
// was read-only stays narrower once the file is writable again, and a program that may write the
// file cannot write through it. The engine gives its own the file's mode when it opens the
// service; `kavdb check` names the ones it finds.
#pragma once
#include <sys/stat.h>

#include <string>
#include <vector>

namespace kavdb {

struct LogFile {
  std::string path;
  struct stat st;  // its own, never a link's target
};

// The -wal and -shm beside the service file `path` (in that order) that are regular files lacking
// a read or write permission the file, of status `file`, has.
inline std::vector<LogFile> NarrowLogFiles(const std::string& path, const struct stat& file) {
  std::vector<LogFile> narrow;
  for (const char* suffix : {"-wal", "-shm"}) {
    LogFile log{path + suffix, {}};
    if (lstat(log.path.c_str(), &log.st) == 0 && S_ISREG(log.st.st_mode) &&
        (file.st_mode & 0666 & ~log.st.st_mode) != 0)
      narrow.push_back(std::move(log));
  }
  return narrow;
}

}  // namespace kavdb
