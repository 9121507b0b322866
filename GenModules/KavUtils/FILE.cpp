// The file object: opening by mode, locked reads and appends, and the file-time conversions.
#include "FILE.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "KavExcept.h"

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

// Open rules collected from a mode string.
enum class Rule { kNone, kOpenExisting, kOpenAlways, kCreateNew, kAlwaysCreate };

// The open flags of a mode string, or -1 when it names no creation rule.
//   r  open an existing file for reading ("r+" reading and writing)
//   R  open, creating a missing file, for reading ("R+" reading and writing)
//   w  create a new file for writing, failing when it exists ("w+" also reading)
//   W  create the file empty for writing ("W+" also reading)
//   s  share reading ("s+" reading and writing): accepted, not enforced here
// A '+' counts only directly after a letter; any other character is ignored. r and R keep an
// earlier creating rule; w keeps an earlier W.
int FlagsOfMode(const char* mode, bool& wantsWrite) {
  Rule rule = Rule::kNone;
  bool read = false, write = false;
  for (const char* p = mode; p && *p; ++p) {
    const bool plus = p[1] == '+';
    switch (*p) {
      case 'r':
        if (rule != Rule::kAlwaysCreate && rule != Rule::kCreateNew && rule != Rule::kOpenAlways)
          rule = Rule::kOpenExisting;
        read = true;
        if (plus) write = true;
        break;
      case 'R':
        if (rule != Rule::kAlwaysCreate) rule = Rule::kOpenAlways;
        read = true;
        if (plus) write = true;
        break;
      case 'w':
        if (rule != Rule::kAlwaysCreate) rule = Rule::kCreateNew;
        write = true;
        read = plus;
        break;
      case 'W':
        rule = Rule::kAlwaysCreate;
        write = true;
        read = plus;
        break;
      default: break;  // 's', '+' and anything else change nothing we can enforce
    }
    if (plus && (*p == 'r' || *p == 'R' || *p == 'w' || *p == 'W' || *p == 's')) ++p;
  }
  wantsWrite = write;
  if (rule == Rule::kNone || (!read && !write)) return -1;
  int flags = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (rule) {
    case Rule::kOpenAlways: flags |= O_CREAT; break;
    case Rule::kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case Rule::kAlwaysCreate: flags |= O_CREAT | O_TRUNC; break;
    default: break;
  }
  // What may create a file never goes through a link planted at its name.
  if (flags & O_CREAT) flags |= O_NOFOLLOW;
  return flags;
}

[[noreturn]] void RaiseSys(int error, const char* procedure, int line, const std::string& path) {
  StringVector args;
  if (!path.empty()) args << path;
  throw KavExceptSys(error, KavErrPos("FILE", procedure, line), args);
}

// Writes all bytes; 0 or the errno (EIO when the system writes nothing without saying why).
int WriteAll(int fd, const char* data, size_t length, size_t& done) {
  done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Reads up to length bytes, stopping early only at the end of the file; 0 or the errno.
int ReadAll(int fd, char* data, size_t length, size_t& done) {
  done = 0;
  while (done < length) {
    const ssize_t n = ::read(fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

Files::Files(const char* path, char mode) { Open(path, mode); }

Files::Files(const char* path, const char* mode, bool makeDir) { Open(path, mode, makeDir); }

Files::~Files() { Close(); }

bool Files::OpenFd(const char* path, int flags) {
  fd_ = ::open(path, flags | O_CLOEXEC, kNewFileMode);
  if (fd_ < 0) return false;
  // A directory opens for reading here, but it is no file to read or append to.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    errno = EISDIR;
    return false;
  }
  writable_ = (flags & O_ACCMODE) != O_RDONLY;
  posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
  return true;
}

bool Files::Open(const char* path, char mode) {
  Close();
  if (!path || std::strlen(path) > kMaxPath) return false;
  path_ = path;
  if (mode == 'w')
    return OpenFd(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW) ||
           OpenFd(path, O_RDWR | O_NOFOLLOW);
  return OpenFd(path, O_RDONLY);
}

bool Files::Open(const char* path, const char* mode, bool makeDir) {
  Close();
  bool write = false;
  const int flags = FlagsOfMode(mode, write);
  if (!path || std::strlen(path) > kMaxPath || flags < 0) return false;
  if (makeDir && write) {
    const std::string dir = DirectoryOf(path, false, false);
    if (dir != path && !IsDirectory(dir, false)) MakeDir(dir, true);
  }
  if (!OpenFd(path, flags)) return false;
  path_ = path;
  return true;
}

bool Files::Close() {
  if (fd_ < 0) {
    path_.clear();
    return true;
  }
  // A descriptor is released even when close reports an error; retrying could close another.
  const int rc = ::close(fd_);
  fd_ = -1;
  writable_ = false;
  path_.clear();
  return rc == 0 || errno == EINTR;
}

uint32_t Files::GetSize() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<uint32_t>(st.st_size);
}

int Files::Lock(uint64_t offset, uint64_t length, bool lock) {
  struct flock fl {};
  fl.l_type = static_cast<short>(lock ? (writable_ ? F_WRLCK : F_RDLCK) : F_UNLCK);
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

template <class Io>
int Files::WithRangeLocked(uint64_t offset, uint32_t length, Io io) {
  // A zero-length range would lock to the end of the file; nothing needs a lock then.
  const bool locked = length > 0;
  int error = locked ? Lock(offset, length, true) : 0;
  if (error == 0) error = io();
  if (locked) {
    const int unlock = Lock(offset, length, false);
    if (error == 0) error = unlock;
  }
  return error;
}

uint32_t Files::ReadAt(void* buffer, uint32_t length, uint32_t offset) {
  uint32_t count = 0;
  return Read(buffer, length, offset, &count, false) == 0 ? count : 0;
}

uint32_t Files::AppendLocked(const void* buffer, uint32_t length) {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return kAppendFailed;
  const uint64_t offset = static_cast<uint64_t>(st.st_size);
  if (offset >= kAppendFailed) return kAppendFailed;  // would not fit the 32-bit result
  uint32_t written = 0;
  if (Write(buffer, length, &written, false) != 0 || written != length) return kAppendFailed;
  return static_cast<uint32_t>(offset);
}

int Files::Write(const void* buffer, uint32_t length, uint32_t* written, bool raise) {
  if (written) *written = 0;
  int error = 0;
  struct stat st {};
  if (fd_ < 0) {
    error = EBADF;
  } else if (::fstat(fd_, &st) != 0) {
    error = errno;
  } else {
    error = WithRangeLocked(static_cast<uint64_t>(st.st_size), length, [&] {
      if (::lseek(fd_, 0, SEEK_END) < 0) return errno;
      size_t done = 0;
      const int e = WriteAll(fd_, static_cast<const char*>(buffer), length, done);
      if (written) *written = static_cast<uint32_t>(done);
      return e;
    });
  }
  if (error != 0 && raise) RaiseSys(error, "Files::Write", __LINE__, path_);
  return error;
}

int Files::Read(void* buffer, uint32_t length, uint32_t offset, uint32_t* read, bool raise) {
  if (read) *read = 0;
  int error = 0;
  if (fd_ < 0) {
    error = EBADF;
  } else {
    error = WithRangeLocked(offset, length, [&] {
      if (::lseek(fd_, offset, SEEK_SET) < 0) return errno;
      size_t done = 0;
      const int e = ReadAll(fd_, static_cast<char*>(buffer), length, done);
      if (read) *read = static_cast<uint32_t>(done);
      return e;
    });
  }
  if (error != 0 && raise) RaiseSys(error, "Files::Read", __LINE__, path_);
  return error;
}

int64_t Files::Rewind() {
  if (fd_ < 0 || Lock(0, 0, true) != 0) return -1;
  const off_t pos = ::lseek(fd_, 0, SEEK_SET);
  Lock(0, 0, false);
  return pos;
}

int16_t Files::Truncate() {
  const std::string path = path_;
  Close();
  path_ = path;
  if (path.empty()) return 0;
  return OpenFd(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW) ? 1 : 0;
}

// ---- File times ----------------------------------------------------------------------------

namespace {
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
}  // namespace

KavDateTime FileTimeToKavTime(KavFileTime fileTime) {
  const time_t t = static_cast<time_t>(static_cast<int64_t>(fileTime / kTicksPerSecond) -
                                       kSecondsFrom1601To1970);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return KavDateTime();
  return KavDateTime(static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
                     static_cast<uint16_t>(tm.tm_mday), static_cast<uint16_t>(tm.tm_hour),
                     static_cast<uint16_t>(tm.tm_min), static_cast<uint16_t>(tm.tm_sec), true);
}

KavFileTime KavTimeToFileTime(const KavDateTime& value) {
  uint16_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
  KavDateTime universal;
  if (!value.GetDateTime(y, m, d, h, mi, s, true) ||
      !universal.SetDateTime(y, m, d, h, mi, s, true))
    RaiseSys(EINVAL, "KavTimeToFileTime", __LINE__, "");
  const int64_t seconds = static_cast<int64_t>(universal.GetTime_t(false)) + kSecondsFrom1601To1970;
  if (seconds < 0) RaiseSys(EOVERFLOW, "KavTimeToFileTime", __LINE__, "");
  return static_cast<KavFileTime>(seconds) * kTicksPerSecond;
}
