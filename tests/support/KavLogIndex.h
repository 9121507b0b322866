// The state of a service's write-ahead log as its index (the "-shm" file beside the service,
// mapped by every process) shows it, read from the file, for the tests and benchmarks that watch
// checkpoints. Offsets as SQLite lays the index out.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kavtest {

struct LogState {
  uint32_t frames = 0;  // frames the log holds
  uint32_t copied = 0;  // of them, copied into the service file
};

// The log state of the service file `service`; zeros when its index cannot be read.
inline LogState ReadLogState(const std::string& service) {
  LogState s;
  unsigned char head[100];
  const int fd = open((service + "-shm").c_str(), O_RDONLY);
  if (fd >= 0 && pread(fd, head, sizeof head, 0) == ssize_t(sizeof head)) {
    std::memcpy(&s.frames, head + 16, 4);  // in the index header
    std::memcpy(&s.copied, head + 96, 4);  // after the header's two copies
  }
  if (fd >= 0) close(fd);
  return s;
}

}  // namespace kavtest
