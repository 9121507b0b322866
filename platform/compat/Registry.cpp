/*
 * Keeps the registry in one REGEDIT4 text file and serves key and value calls on it. Each call
 * reads the whole file again through Load; readers take no lock. Writers go through Modify, which
 * holds an exclusive flock on a separate lock file, reloads, applies the change and, only when
 * something changed, saves by writing a temporary file and renaming it over the registry file.
 * Each public call clears lastError_ first and leaves a message there when it fails.
 */
#include "Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "NewFile.h"
#include "RegFormat.h"

namespace kav {
namespace {

std::string ErrnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether close succeeded.
  bool Close() {
    // fd_ is cleared before close, so the destructor never closes the same number a second time,
    // even when close fails.
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string DirOf(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent, so it falls back to the current directory.
  return dir.empty() ? "." : dir;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

RegValue RegValue::Text(std::string_view cp1250) {
  RegValue v;
  v.type = kRegTypeSz;
  v.data.assign(cp1250);
  // "abc" gives four bytes: a, b, c and 0.
  v.data += '\0';
  return v;
}

RegValue RegValue::Dword(uint32_t n) {
  RegValue v;
  v.type = kRegTypeDword;
  // Little-endian: 0x12345678 is stored as the bytes 78 56 34 12, the order that FormatRegText
  // reads back.
  for (int i = 0; i < 4; ++i) v.data += static_cast<char>((n >> (8 * i)) & 0xFF);
  return v;
}

// The text up to the first zero byte, or all the data when there is none.
std::string RegValue::AsText() const { return data.substr(0, data.find('\0')); }

Registry::Registry(std::string path) : path_(std::move(path)) {}

std::string Registry::DefaultPath() {
  const char* env = std::getenv("KAV_REGISTRY");
  if (env != nullptr && *env != '\0') return env;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    // When HOME is unset or empty, the password entry's home directory is used, else the root
    // directory.
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : "/";
  }
  return std::string(home) + "/.config/kav/registry.reg";
}

// Reads and parses the file; a missing file is an empty registry.
int32_t Registry::Load(RegTree& tree) {
  tree.keys.clear();
  Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return kRegOk;
    lastError_ = ErrnoText(path_, errno);
    return kRegIoFailed;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      lastError_ = ErrnoText(path_, errno);
      return kRegIoFailed;
    }
    if (n == 0) break;
    // Compared against the remaining room rather than text.size() + n, so the check cannot
    // overflow; the file is refused as soon as it passes the limit.
    if (static_cast<size_t>(n) > kRegMaxFileBytes - text.size()) {
      lastError_ = path_ + ": larger than " + std::to_string(kRegMaxFileBytes >> 20) +
                   " MiB, no registry file";
      return kRegBadDb;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  // ParseRegText writes its own file:line message into lastError_.
  if (!ParseRegText(text, path_, tree, lastError_)) return kRegBadDb;
  return kRegOk;
}

// Writes the whole file: a temporary file beside it, flushed to disk, renamed over it.
int32_t Registry::Save(const RegTree& tree) {
  // Under Modify's lock, the process id makes this name the writer's alone, as CreateFreshFile
  // requires.
  std::string tmp = path_ + ".tmp." + std::to_string(::getpid());
  Fd fd(CreateFreshFile(tmp, 0666));
  if (fd.get() < 0) {
    lastError_ = ErrnoText(tmp, errno);
    return kRegIoFailed;
  }
  // The replacement keeps the permissions someone gave the file.
  struct stat st;
  // When there is no existing file, stat fails and the new file keeps 0666 minus the umask;
  // otherwise its permission bits are copied.
  bool ok = ::stat(path_.c_str(), &st) != 0 || ::fchmod(fd.get(), st.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd.get(), FormatRegText(tree)) && ::fsync(fd.get()) == 0;
  // errno is kept at once, before close or unlink can overwrite it.
  int err = ok ? 0 : errno;
  // close can report a delayed write error, so its failure counts unless an earlier step already
  // failed.
  if (!fd.Close() && ok) {
    ok = false;
    err = errno;
  }
  // rename replaces the file in one step, so a reader sees either the whole old text or the whole
  // new one.
  if (ok && ::rename(tmp.c_str(), path_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    // A step that failed while leaving errno zero reports EIO.
    lastError_ = ErrnoText(tmp, err != 0 ? err : EIO);
    return kRegIoFailed;
  }
  // The rename itself must reach the disk too.
  Fd dir(::open(DirOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Failing to open or sync the directory does not fail the save; the file's data was already
  // synced.
  if (dir.get() >= 0) ::fsync(dir.get());
  return kRegOk;
}

// Runs change under the writers' lock on the freshly read tree and saves when it reports a change.
// The lock is on a file of its own, so renaming the registry file does not release it.
int32_t Registry::Modify(const std::function<int32_t(RegTree&, bool&)>& change) {
  std::error_code ec;
  // The directory is made first, so that neither the lock file nor the temporary file fails for
  // lack of it.
  std::filesystem::create_directories(DirOf(path_), ec);
  if (ec) {
    lastError_ = DirOf(path_) + ": " + ec.message();
    return kRegIoFailed;
  }
  std::string lockPath = path_ + ".lock";
  // Never through a link: a dangling one would have its target created.
  Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (lock.get() < 0) {
    lastError_ = ErrnoText(lockPath, errno);
    return kRegIoFailed;
  }
  // Blocks until other writers finish; a signal that interrupts the wait only leads to another
  // try.
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      lastError_ = ErrnoText(lockPath, errno);
      return kRegIoFailed;
    }
  }
  // The tree is loaded only once the lock is held, so changes another writer saved in the meantime
  // are kept. The lock lasts until the lock descriptor closes on return, after Save.
  RegTree tree;
  int32_t rc = Load(tree);
  if (rc != kRegOk) return rc;
  bool changed = false;
  rc = change(tree, changed);
  // A callback error, or no change, returns without writing, which leaves the file's bytes and
  // mode untouched.
  if (rc != kRegOk || !changed) return rc;
  return Save(tree);
}

// Parses the key path, setting the error text when it is malformed.
int32_t Registry::CheckPath(std::string_view key, RegPath& path) {
  if (ParseRegPath(key, path) == kRegOk) return kRegOk;
  lastError_ = "bad key path \"" + std::string(key) + "\"";
  return kRegBadParam;
}

// Parses the key path and reads the file, setting the error text when either fails or the key
// is not in the file.
int32_t Registry::ReadKey(std::string_view key, RegPath& path, RegTree& tree) {
  if (int32_t rc = CheckPath(key, path); rc != kRegOk) return rc;
  if (int32_t rc = Load(tree); rc != kRegOk) return rc;
  // Roots always exist; any other key needs a section in the file.
  return tree.Exists(path) ? kRegOk : KeyNotFound(key);
}

int32_t Registry::KeyNotFound(std::string_view key) {
  lastError_ = "no key \"" + std::string(key) + "\"";
  return kRegNotFound;
}

int32_t Registry::ValueNotFound(std::string_view key, std::string_view name) {
  lastError_ = "no value \"" + std::string(name) + "\" in key \"" + std::string(key) + "\"";
  return kRegNotFound;
}

bool Registry::KeyExists(std::string_view key) {
  lastError_.clear();
  RegPath path;
  RegTree tree;
  // A malformed path or an unreadable file reads as absent, and lastError_ says why.
  if (CheckPath(key, path) != kRegOk || Load(tree) != kRegOk) return false;
  return tree.Exists(path);
}

int32_t Registry::CreateKey(std::string_view key) {
  lastError_.clear();
  RegPath path;
  if (int32_t rc = CheckPath(key, path); rc != kRegOk) return rc;
  // The captured references stay valid because Modify runs the callback before it returns.
  return Modify([&](RegTree& tree, bool& changed) {
    // An existing key leaves changed false, so nothing is saved.
    if (!tree.Exists(path)) {
      tree.Ensure(path);
      changed = true;
    }
    return kRegOk;
  });
}

int32_t Registry::QueryValue(std::string_view key, std::string_view name, RegValue& out) {
  lastError_.clear();
  RegPath path;
  RegTree tree;
  if (int32_t rc = ReadKey(key, path, tree); rc != kRegOk) return rc;
  RegKey* k = tree.Find(path);
  // A root without a section has no values, so any value asked for under it is reported missing.
  RegEntry* e = k != nullptr ? k->FindValue(name) : nullptr;
  if (e == nullptr) return ValueNotFound(key, name);
  out = e->value;
  return kRegOk;
}

int32_t Registry::SetValue(std::string_view key, std::string_view name, const RegValue& value) {
  lastError_.clear();
  RegPath path;
  if (int32_t rc = CheckPath(key, path); rc != kRegOk) return rc;
  if (!IsValidValueName(name)) {
    lastError_ = "a value name cannot hold a line break or a zero byte";
    return kRegBadParam;
  }
  return Modify([&](RegTree& tree, bool& changed) {
    // Setting a value under a missing key creates that key and every key above it.
    RegKey& k = tree.Ensure(path);
    if (RegEntry* e = k.FindValue(name)) {
      e->value = value;  // the name keeps the case it was first written with
    } else {
      k.values.push_back({std::string(name), value});
    }
    changed = true;
    return kRegOk;
  });
}

int32_t Registry::EnumSubKeys(std::string_view key, std::vector<std::string>& out) {
  lastError_.clear();
  out.clear();
  RegPath path;
  RegTree tree;
  if (int32_t rc = ReadKey(key, path, tree); rc != kRegOk) return rc;
  out = tree.SubKeys(path);
  return kRegOk;
}

int32_t Registry::EnumValues(std::string_view key, std::vector<std::string>& out) {
  lastError_.clear();
  out.clear();
  RegPath path;
  RegTree tree;
  if (int32_t rc = ReadKey(key, path, tree); rc != kRegOk) return rc;
  if (RegKey* k = tree.Find(path)) {
    for (const RegEntry& e : k->values) out.push_back(e.name);
  }
  return kRegOk;
}

int32_t Registry::DeleteKey(std::string_view key) {
  lastError_.clear();
  RegPath path;
  if (int32_t rc = CheckPath(key, path); rc != kRegOk) return rc;
  if (path.size() == 1) {
    lastError_ = "a root key cannot be deleted";
    return kRegBadParam;
  }
  return Modify([&](RegTree& tree, bool& changed) {
    changed = tree.Erase(path);
    // Erase removes the key with everything below it; when nothing was removed the key was missing
    // and nothing is saved.
    return changed ? kRegOk : KeyNotFound(key);
  });
}

int32_t Registry::DeleteValue(std::string_view key, std::string_view name) {
  lastError_.clear();
  RegPath path;
  if (int32_t rc = CheckPath(key, path); rc != kRegOk) return rc;
  return Modify([&](RegTree& tree, bool& changed) {
    // Checked first, so that a missing key and a missing value give different messages.
    if (!tree.Exists(path)) return KeyNotFound(key);
    RegKey* k = tree.Find(path);
    RegEntry* e = k != nullptr ? k->FindValue(name) : nullptr;
    if (e == nullptr) return ValueNotFound(key, name);
    // e points into k->values, so its offset from data() gives the position to erase.
    k->values.erase(k->values.begin() + (e - k->values.data()));
    changed = true;
    return kRegOk;
  });
}

}  // namespace kav
