// Static operations of Files on files and directory trees: listing, tests, deleting, copying,
// moving, attributes and free space.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "FILE.h"
#include "KavExcept.h"

namespace fe = kav::fileerr;
namespace fa = kav::fileattr;
namespace fm = kav::filemode;

namespace {

// Ticks of 100 ns, so ten million per second; FileTimeOf scales whole seconds by it.
constexpr int64_t kTicksPerSecond = 10000000;
// Seconds between the 1601 base of KavFileTime and the 1970 base of stat times; adding it moves a
// stat time onto the file-time scale.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr mode_t kNewDirMode = 0777;  // narrowed by the umask

// File errors carry the path as their only argument and no position.
[[noreturn]] void RaiseFile(int code, const std::string& path) {
  throw KavFileExcept(code, StringVector(path));
}

// System errors carry the errno, the module "FILE" with procedure and line as position, and the
// given arguments.
[[noreturn]] void RaiseSys(int error, const char* procedure, int line, const StringVector& args) {
  throw KavExceptSys(error, KavErrPos("FILE", procedure, line), args);
}

// Only * and ? count; a name without them is looked up literally by Matches instead of being
// listed and filtered.
bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// "*.*" matches every name, as on the original platform; other masks are shell patterns.
bool MaskMatches(const std::string& mask, const char* name) {
  // Both masks short-circuit, so every name matches them, dot names included; any other mask goes
  // to fnmatch with no flags, where a leading "*" also matches a leading dot.
  if (mask == "*.*" || mask == "*") return true;
  return ::fnmatch(mask.c_str(), name, 0) == 0;
}

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Only the owner's write bit decides; a symbolic link is never read-only, because chmod on it
// would change its target instead.
bool IsReadOnly(const struct stat& st) { return !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR); }

// Gives the owner write access back; true when the path is writable afterwards.
bool ClearReadOnly(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!IsReadOnly(st)) return true;
  // The permission, setuid, setgid and sticky bits are kept and only the owner's write bit is
  // added; links never reach here, because IsReadOnly is false for them.
  return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

KavFileTime FileTimeOf(const struct stat& st) {
  // Example: a modification time of 0 seconds gives 11644473600 seconds, and times 10^7 that is
  // 116444736000000000 ticks; a time before 1601 gives 0.
  const int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + kSecondsFrom1601To1970;
  if (seconds < 0) return 0;
  // Nanoseconds are truncated to whole 100 ns ticks.
  return static_cast<KavFileTime>(seconds * kTicksPerSecond + st.st_mtim.tv_nsec / 100);
}

// The entry of dirWithSep plus name; a symbolic link is an entry of its own, never a directory,
// so recursion cannot loop.
bool MakeEntry(const std::string& dirWithSep, const std::string& name, FileEntry& e) {
  const std::string path = dirWithSep + name;
  struct stat st {};
  // An entry that vanished between listing and lstat gives false, and the callers drop it.
  if (::lstat(path.c_str(), &st) != 0) return false;
  e.name = name;
  e.fullPath = path;
  e.lastWrite = FileTimeToKavTime(FileTimeOf(st));
  e.size = kaLongLong::FromU64(static_cast<uint64_t>(st.st_size));
  e.attributes = 0;
  if (S_ISDIR(st.st_mode)) e.attributes |= fa::kDirectory;
  // "." is excluded by the length test and ".." by name, so only names such as ".x" are hidden.
  if (name.size() > 1 && name[0] == '.' && name != "..") e.attributes |= fa::kHidden;
  if (IsReadOnly(st)) e.attributes |= fa::kReadOnly;
  return true;
}

// The names matching a pattern (a directory part and a name that may hold * and ?), in byte
// order, with the directory part (separator included) that precedes them.
bool Matches(const std::string& pattern, std::vector<std::string>& names, std::string& dirWithSep) {
  // The output is replaced, not appended to.
  names.clear();
  std::string p = pattern;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t split = p.rfind('/');
  dirWithSep = split == std::string::npos ? std::string() : p.substr(0, split + 1);
  const std::string name = split == std::string::npos ? p : p.substr(split + 1);
  // An empty pattern or "/" leaves no name, so nothing matches.
  if (name.empty()) return false;
  // Without wildcards the path is tested by lstat and its own name is the single result.
  if (!HasWildcards(name)) {
    if (PathExists(p)) names.push_back(name);
    return !names.empty();
  }
  // The unique_ptr closes the directory stream on every return path.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dirWithSep.empty() ? "." : dirWithSep.c_str()),
                                          &::closedir);
  if (!dir) return false;
  while (const dirent* d = ::readdir(dir.get())) {
    // readdir also yields "." and "..", so a mask of "*" or "*.*" returns them too.
    if (MaskMatches(name, d->d_name)) names.emplace_back(d->d_name);
  }
  // Sorting makes the order independent of the file system's listing order, and GetEntry's first
  // match deterministic.
  std::sort(names.begin(), names.end());
  return !names.empty();
}

// The entries of dir (with a separator added) matching mask, "." and ".." left out.
FileEntryList EntriesOf(const std::string& dir, const std::string& mask) {
  FileEntryList out;
  std::vector<std::string> names;
  std::string base;
  // The mask is joined to the directory and goes through Matches, so each entry's fullPath is the
  // directory part Matches split off plus the name.
  if (!Matches(Files::AddBackslash(dir) + mask, names, base)) return out;
  for (const auto& name : names) {
    FileEntry e;
    // Dot names are dropped here, and any name whose lstat fails is skipped.
    if (Files::IsNotDotName(name) && MakeEntry(base, name, e)) out.push_back(e);
  }
  return out;
}

// lstat is used, so a link to a directory is not a real directory.
bool IsRealDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsEmptyDir(const std::string& path) {
  // A directory that cannot be opened counts as not empty, so callers never rmdir it.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
  if (!dir) return false;
  while (const dirent* d = ::readdir(dir.get())) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) return false;
  }
  return true;
}

// Copies a regular file with its permission bits and times. With exclusive an existing target
// is never touched; otherwise it is overwritten. A failed copy leaves no partial target behind.
// 0 or the errno.
int CopyOne(const std::string& src, const std::string& dst, bool exclusive) {
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  // A directory source is reported as EISDIR and any other non-regular source fails, so only
  // regular files are copied.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
    ::close(in);
    return error;
  }
  // The target was cleared before; a link planted there since is refused, never written through.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  // The target starts with owner read and write only; the source's permission bits are applied at
  // the end.
  const int out = ::open(dst.c_str(), flags, S_IRUSR | S_IWUSR);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    // Interrupted reads are retried; a read of 0 ends the copy.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    // Short writes are continued from where they stopped; a write of 0 is taken as EIO.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = w < 0 ? errno : EIO;
        break;
      }
      done += w;
    }
    if (error) break;
  }
  // Access and modification times come from the source; the permission bits follow them, so the
  // target stays writable by its owner until data and times are in.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (!error && ::futimens(out, times) != 0) error = errno;
  if (!error && ::fchmod(out, st.st_mode & 07777) != 0) error = errno;
  // An error reported by close counts as a copy failure.
  if (::close(out) != 0 && !error) error = errno;
  ::close(in);
  // Only a target this call opened is removed; when an exclusive open meets an existing file it
  // returns before this point and leaves that file alone.
  if (error) ::unlink(dst.c_str());
  return error;
}

// Moves without ever replacing an existing target; across file systems a regular file is copied
// and the source removed only after the copy is complete. 0 or the errno.
int MoveOne(const std::string& src, const std::string& dst) {
  // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing an existing dst.
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // EINVAL is taken as a file system without the no-replace rename; directories do not take the
  // link path and get EINVAL back.
  if (error == EINVAL && !IsRealDirectory(src)) {
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::link(src.c_str(), dst.c_str()) != 0) return errno;
    // When the source name cannot be removed, the new link goes again so that the file keeps its
    // single original name.
    if (::unlink(src.c_str()) != 0) {
      const int e = errno;
      ::unlink(dst.c_str());
      return e;
    }
    return 0;
  }
  // Errors other than a cross-device move, and any directory source, are returned as they are, so
  // a directory is never moved across file systems.
  if (error != EXDEV || IsRealDirectory(src)) return error;
  // The exclusive copy keeps the no-overwrite rule across file systems.
  if (const int copy = CopyOne(src, dst, true)) return copy;
  if (::unlink(src.c_str()) != 0) {
    const int e = errno;
    ::unlink(dst.c_str());
    return e;
  }
  return 0;
}

// Existing-target handling of the single-file operations: true when the way to dst is free.
bool ClearTarget(const std::string& dst, int mode) {
  // Modes 0 and 1 refuse any existing target; modes 2 and 3 delete it, and the way is free only
  // when it is really gone, so an existing directory target (which unlink cannot remove) gives
  // false.
  if (!PathExists(dst)) return true;
  if (mode == fm::kRefuse || mode == fm::kSkip) return false;
  return Files::Delete(dst, mode == fm::kReplaceReadOnly, false) && !PathExists(dst);
}

std::string TargetName(const std::string& name, const std::string& ext) {
  // Without an extension the name is kept as it is.
  return ext.empty() ? name : Files::ChangeExt(name, ext);
}

// One file to copy or move: the source and the directory and path it goes to.
struct Transfer {
  // The full path of the file to copy or move.
  std::string src;
  // The target directory with a trailing separator.
  std::string dir;
  // The target directory plus the name, its extension changed when one is given.
  std::string target;
};

// Removes the directories of a tree that hold nothing, the root included; files stay.
void PruneEmptyDirs(const std::string& dir) {
  // Children are pruned first, so a parent emptied by removing them can go in the same pass; rmdir
  // failures are ignored.
  for (const auto& e : EntriesOf(dir, "*.*"))
    if (e.attributes & fa::kDirectory) PruneEmptyDirs(e.fullPath);
  if (IsEmptyDir(dir)) ::rmdir(dir.c_str());
}

bool TransferFiles(const std::string& srcDir, const std::string& dstDir, const std::string& mask,
                   const std::string& ext, int mode, bool recurse, bool move) {
  // Both sides get separators, so the prefix comparison below and the target joins line up.
  const std::string dst = Files::AddBackslash(dstDir);
  const std::string srcBase = Files::AddBackslash(srcDir);
  FileEntryList entries;
  // Only files are listed; a source with no matching file gives false before any check or change.
  if (!Files::List(srcDir, mask, entries, recurse, false)) return false;
  // The combined size of all files must fit in the target directory before anything is done (707
  // or 706), even for moves within one file system.
  Files::EnsureSpace(entries, dst);

  std::vector<Transfer> work;
  for (const auto& e : entries) {
    Transfer t{e.fullPath, dst, {}};
    if (recurse) {
      // Example: srcDir "a", so srcBase "a/", and file "a/x/y.txt" named "y.txt" give fileDir
      // "a/x/" and the target directory dst plus "x/".
      const std::string fileDir = e.fullPath.substr(0, e.fullPath.size() - e.name.size());
      // A file whose directory does not begin with srcBase goes straight into dst.
      if (fileDir.compare(0, srcBase.size(), srcBase) == 0)
        t.dir = dst + fileDir.substr(srcBase.size());
    }
    t.target = t.dir + TargetName(e.name, ext);
    work.push_back(t);
  }
  // Mode 0 refuses before anything is done, looking where each file would really go.
  if (mode == fm::kRefuse)
    for (const auto& t : work)
      if (PathExists(t.target)) RaiseFile(fe::kExists, t.target);

  bool ok = true;
  for (const auto& t : work) {
    // A directory that cannot be made raises 709 and ends the loop, with the files before it
    // already done.
    if (recurse) Files::MakeDir(t.dir, true);
    if (PathExists(t.target)) {
      if (mode == fm::kRefuse || mode == fm::kSkip) continue;  // skipped: the source stays
      // Only mode 3 clears read-only, so under mode 2 a read-only target stays and that file
      // counts as failed.
      if (!Files::Delete(t.target, mode == fm::kReplaceReadOnly, false) || PathExists(t.target)) {
        ok = false;
        continue;
      }
    }
    // The copy may overwrite because the target was cleared above; a move still never replaces a
    // target that appeared since.
    const int error = move ? MoveOne(t.src, t.target) : CopyOne(t.src, t.target, false);
    if (error != 0) ok = false;  // the loop goes on; the result keeps the failure
  }
  return ok;
}

bool TransferToDir(const std::string& src, const std::string& target, int mode, bool move) {
  // The space check comes first and raises 705 for a missing source, then 707 or 706.
  Files::EnsureSpace(src, target, false);
  // IsDirectory follows links, so a link to a directory is refused with 712 too.
  if (Files::IsDirectory(src, false)) RaiseFile(fe::kNotFile, src);
  if (!ClearTarget(target, mode)) return false;
  // Only success of the single move or copy decides the result.
  return (move ? MoveOne(src, target) : CopyOne(src, target, false)) == 0;
}

bool TransferDirectory(const std::string& src, const std::string& dst, bool recurse, int mode,
                       bool move) {
  // Example: dst "/mnt/out" becomes "/mnt/out/", whose directory part for the space check is
  // "/mnt/out" itself.
  const std::string d = Files::AddBackslash(dst);
  Files::EnsureSpace(src, d, recurse);
  if (!Files::IsDirectory(src, false)) RaiseFile(fe::kNotDirectory, src);
  const std::string source = Files::RemoveBackslash(src);
  // Example: src "/data/logs/" becomes "/data/logs", and the target is d plus "logs".
  const std::string target = d + Files::FileName(source);
  Files::MakeDir(target, true);
  // Without recurse only the files directly in source are transferred; its subdirectories are
  // neither copied nor moved.
  const bool ok = TransferFiles(source, target, "*.*", "", mode, recurse, move);
  // Only directories the move left empty go; a skipped or failed file keeps its directory.
  if (move && ok) PruneEmptyDirs(source);
  return ok;
}

void EnsureSpaceFor(const kaLongLong& needed, const std::string& dst) {
  // The directory part is cut before the last separator after the path is made full, so a file
  // target such as "/x/y/z.txt" is checked in "/x/y".
  const std::string dir = Files::DirectoryOf(dst, false, false);
  // The writability probe runs before the free space is asked.
  if (!Files::IsWritable(dir)) RaiseFile(fe::kNotWritable, dir);
  const kaLongLong free = Files::GetDiskFree(dir);
  // The 706 arguments are the directory, then the needed and the free space in AsString form.
  if (needed > free)
    throw KavFileExcept(fe::kNoSpace,
                        StringVector() << dir << Files::AsString(needed) << Files::AsString(free));
}

}  // namespace

// ---- Tests and listings --------------------------------------------------------------------

bool Files::Exists(const std::string& path, bool raise) {
  std::vector<std::string> names;
  std::string base;
  const bool found = Matches(path, names, base);
  if (!found && raise) RaiseFile(fe::kNotFound, path);
  return found;
}

bool Files::IsDirectory(const std::string& path, bool raise) {
  struct stat st {};
  // stat follows links, unlike the lstat tests here, so a link to a directory counts; an empty
  // path is never a directory.
  const bool dir = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!dir && raise) RaiseFile(fe::kNotFound, path);
  return dir;
}

void Files::MustExist(const std::string& path) { Exists(path, true); }

bool Files::GetEntry(const std::string& path, FileEntry& entry) {
  std::vector<std::string> names;
  std::string base;
  // front() is reached only after Matches found something; the entry is the first match in byte
  // order.
  return Matches(path, names, base) && MakeEntry(base, names.front(), entry);
}

bool Files::List(const std::string& dir, const std::string& mask, FileEntryList& entries,
                 bool recurse, bool withDirs) {
  // An empty dir gives false and leaves entries unchanged.
  if (dir.empty()) return false;
  // Entries are appended, so the result also reflects what the list held before.
  for (const auto& e : EntriesOf(dir, mask))
    if (!(e.attributes & fa::kDirectory) || withDirs) entries.push_back(e);
  if (recurse) {
    FileEntryList subdirs;
    // Subdirectories are always taken by "*.*", so the mask filters files but not which
    // directories are descended into.
    ListSubdirs(dir, "*.*", subdirs);
    for (const auto& s : subdirs) List(s.fullPath, mask, entries, recurse, withDirs);
  }
  return !entries.empty();
}

bool Files::ListPaths(const std::string& dir, const std::string& mask, FilePathList& paths,
                      bool recurse, bool withDirs) {
  FileEntryList entries;
  // Paths are appended, so earlier content counts in the result.
  List(dir, mask, entries, recurse, withDirs);
  for (const auto& e : entries) paths.push_back(e.fullPath);
  return !paths.empty();
}

bool Files::ListSubdirs(const std::string& dir, const std::string& mask, FileEntryList& entries) {
  // The result counts only directories found by this call, even when entries already held some.
  bool any = false;
  for (const auto& e : EntriesOf(dir, mask)) {
    if (e.attributes & fa::kDirectory) {
      entries.push_back(e);
      any = true;
    }
  }
  return any;
}

bool Files::ListSubdirPaths(const std::string& dir, const std::string& mask, FilePathList& paths) {
  FileEntryList entries;
  ListSubdirs(dir, mask, entries);
  for (const auto& e : entries) paths.push_back(e.fullPath);
  // As in ListSubdirs, only this call's finds decide the result.
  return !entries.empty();
}

bool Files::ListNames(const std::string& pattern, FilePathList& names) {
  std::vector<std::string> found;
  std::string base;
  if (!Matches(pattern, found, base)) return false;
  // The names carry no directory part and are appended.
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

// ---- Changes -------------------------------------------------------------------------------

bool Files::Delete(const std::string& path, bool clearReadOnly, bool raise) {
  struct stat st {};
  // A path that does not exist counts as deleted and never raises.
  if (::lstat(path.c_str(), &st) != 0) return true;
  // With clearReadOnly, failing to clear the bit ends the delete with false.
  bool ok = !clearReadOnly || ClearReadOnly(path);
  // A read-only file refuses to be deleted, whoever asks.
  if (ok && !clearReadOnly && IsReadOnly(st)) ok = false;
  // unlink refuses directories, so a directory path gives false here.
  if (ok) ok = ::unlink(path.c_str()) == 0;
  if (!ok && raise) RaiseFile(fe::kNotDeletable, path);
  return ok;
}

bool Files::SetAttributes(const std::string& path, int flags, bool set) {
  struct stat st {};
  // A missing path raises 705 whatever the flags are.
  if (::lstat(path.c_str(), &st) != 0) RaiseFile(fe::kNotFound, path);
  if (!(flags & fa::kReadOnly) || S_ISLNK(st.st_mode)) return true;  // nothing else exists here
  const mode_t mode = st.st_mode & 07777;
  // Setting removes every write bit and clearing adds back only the owner's: 0644 becomes 0444,
  // and 0444 becomes 0644.
  return ::chmod(path.c_str(), set ? (mode & ~mode_t{0222}) : (mode | S_IWUSR)) == 0;
}

bool Files::MakeDir(const std::string& path, bool raise) {
  if (path.empty()) return false;
  // The trailing separator is dropped so that the final mkdir names the directory itself.
  const std::string p = RemoveBackslash(path);
  if (IsDirectory(p, false)) return true;
  std::string failed;
  for (size_t i = 1; i < p.size() && failed.empty(); ++i) {
    // Each single "/" after the first character ends a parent to create: "/a/b/c" makes "/a" and
    // "/a/b", then "/a/b/c" below.
    if (p[i] != '/' || p[i - 1] == '/') continue;
    const std::string prefix = p.substr(0, i);
    // A prefix that exists as something other than a directory is not reported here; the later
    // mkdir then fails on it.
    if (!PathExists(prefix) && ::mkdir(prefix.c_str(), kNewDirMode) != 0) failed = prefix;
  }
  // A failed mkdir still counts as success when the directory exists afterwards, as when it was
  // made concurrently.
  if (failed.empty() && ::mkdir(p.c_str(), kNewDirMode) != 0 && !IsDirectory(p, false)) failed = p;
  if (!failed.empty() && raise) RaiseFile(fe::kMakeDir, failed);
  return failed.empty();
}

bool Files::RemoveDir(const std::string& path, bool recurse, bool clearReadOnly, bool raise) {
  const std::string p = RemoveBackslash(path);
  // A missing path gives false, and 705 only with raise.
  if (!PathExists(p)) {
    if (raise) RaiseFile(fe::kNotFound, p);
    return false;
  }
  bool ok = true;
  // Errors of the content deletion, such as 708 for a read-only entry, become false unless raise
  // is set.
  if (recurse && !EntriesOf(p, "*.*").empty()) {
    try {
      ok = DeleteFiles(p, "*.*", clearReadOnly, recurse);
    } catch (const KavExceptBase&) {
      if (raise) throw;
      ok = false;
    }
  }
  if (ok) {
    struct stat st {};
    // The path must be a real directory; a link to one fails here.
    ok = ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (ok && clearReadOnly)
      ok = ClearReadOnly(p);
    else if (ok && IsReadOnly(st))
      ok = false;
    // rmdir fails on a directory that is not empty, so without recurse only an empty directory is
    // removed.
    if (ok) ok = ::rmdir(p.c_str()) == 0;
  }
  if (!ok && raise) RaiseFile(fe::kRemoveDir, p);
  return ok;
}

bool Files::DeleteFiles(const std::string& dir, const std::string& mask, bool clearReadOnly,
                        bool recurse) {
  // The missing directory raises 705 even when nothing would match.
  if (!PathExists(dir)) RaiseFile(fe::kNotFound, dir);
  bool ok = true;
  for (const auto& e : EntriesOf(dir, mask)) {
    // The first failure stops the loop; later entries stay untouched.
    if (!ok) break;
    if (e.attributes & fa::kReadOnly) {
      if (!clearReadOnly) RaiseFile(fe::kNotDeletable, e.fullPath);
      ok = ClearReadOnly(e.fullPath);
      if (!ok) break;
    }
    if (e.attributes & fa::kDirectory) {
      if (!recurse) continue;
      // The content goes by the same mask; the directory only when that left it empty.
      ok = DeleteFiles(e.fullPath, mask, clearReadOnly, recurse);
      // A directory that still holds entries the mask did not match stays, and that is not a
      // failure.
      if (ok && IsEmptyDir(e.fullPath)) ok = ::rmdir(e.fullPath.c_str()) == 0;
    } else {
      ok = ::unlink(e.fullPath.c_str()) == 0;
    }
  }
  return ok;
}

// ---- Copies and moves ----------------------------------------------------------------------

bool Files::Move(const std::string& src, const std::string& dst, int mode, bool raise) {
  // The space check counts the whole tree of a directory source and raises 705, 707 or 706 before
  // anything is done.
  EnsureSpace(src, dst, true);
  if (PathExists(dst)) {
    // Without raise, mode 0 falls through to ClearTarget, which refuses, and returns false.
    if (mode == fm::kRefuse && raise) RaiseFile(fe::kExists, dst);
    if (!ClearTarget(dst, mode)) {
      // Modes 2 and 3 raise 708 when the target could not be removed; mode 1 is silent.
      if (raise && mode != fm::kSkip) RaiseFile(fe::kNotDeletable, dst);
      return false;
    }
  }
  // A target that appeared after the clearing gives EEXIST, never an overwrite.
  const int error = MoveOne(src, dst);
  if (error != 0 && raise) RaiseSys(error, "Files::Move", __LINE__, StringVector() << src << dst);
  return error == 0;
}

bool Files::MoveToDir(const std::string& src, const std::string& dir, const std::string& ext,
                      int mode) {
  // The target is dir plus the source's file name with its extension changed to ext when one is
  // given, such as "in/a.txt" into "out" as "out/a.bak" for ".bak".
  return TransferToDir(src, AddBackslash(dir) + TargetName(FileName(src), ext), mode, true);
}

bool Files::CopyToDir(const std::string& src, const std::string& dir, const std::string& ext,
                      int mode) {
  return TransferToDir(src, AddBackslash(dir) + TargetName(FileName(src), ext), mode, false);
}

bool Files::CopyAs(const std::string& src, const std::string& dir, const std::string& name,
                   int mode) {
  // The given name is used as it stands, with no extension change.
  return TransferToDir(src, AddBackslash(dir) + name, mode, false);
}

bool Files::CopyFiles(const std::string& srcDir, const std::string& dstDir, const std::string& mask,
                      const std::string& ext, int mode, bool recurse) {
  return TransferFiles(srcDir, dstDir, mask, ext, mode, recurse, false);
}

bool Files::MoveFiles(const std::string& srcDir, const std::string& dstDir, const std::string& mask,
                      const std::string& ext, int mode, bool recurse) {
  return TransferFiles(srcDir, dstDir, mask, ext, mode, recurse, true);
}

bool Files::CopyDirectory(const std::string& src, const std::string& dst, bool recurse, int mode) {
  return TransferDirectory(src, dst, recurse, mode, false);
}

bool Files::MoveDirectory(const std::string& src, const std::string& dst, bool recurse, int mode) {
  return TransferDirectory(src, dst, recurse, mode, true);
}

bool Files::FindExisting(const FilePathList& paths, const std::string& dstDir,
                         const std::string& ext, bool all, std::string* found) {
  const std::string d = AddBackslash(dstDir);
  for (const auto& p : paths) {
    // Only the file name of each path counts, so the source directories play no part.
    const std::string target = d + TargetName(FileName(p), ext);
    const bool exists = PathExists(target);
    if (!all && exists) {
      if (found) *found = target;
      return true;
    }
    // An empty list gives all: true with all, false without.
    if (all && !exists) return false;
  }
  return all;
}

bool Files::FindExisting(const FileEntryList& entries, const std::string& dstDir,
                         const std::string& ext, bool all, std::string* found) {
  FilePathList paths;
  // Full paths are passed; FileName takes them apart again.
  for (const auto& e : entries) paths.push_back(e.fullPath);
  return FindExisting(paths, dstDir, ext, all, found);
}

// ---- Space ---------------------------------------------------------------------------------

bool Files::IsWritable(const std::string& dir) {
  // A name of our own making: an existing file of the same stem is never opened or removed.
  std::string name = AddBackslash(dir) + "kavWTest.XXXXXX";
  // mkstemp needs a writable, terminated buffer whose final six X characters it replaces.
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  // mkstemp creates the file exclusively, so an existing file is never opened.
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return false;
  ::close(fd);
  // The probe file is removed again; when it cannot be, 708 names the generated path.
  if (::unlink(buf.data()) != 0) RaiseFile(fe::kNotDeletable, buf.data());
  return true;
}

void Files::GetDiskSpace(const std::string& path, kaLongLong* free, kaLongLong* total,
                         kaLongLong* totalFree) {
  struct statvfs vfs {};
  // A trailing separator is added before the path goes to statvfs.
  const bool ok = ::statvfs(AddBackslash(path).c_str(), &vfs) == 0;
  // Block counts are scaled by the fragment size: f_bavail is what an unprivileged caller may use,
  // f_bfree also counts blocks reserved for the superuser.
  const uint64_t unit = ok ? vfs.f_frsize : 0;
  if (free) *free = kaLongLong::FromU64(ok ? vfs.f_bavail * unit : 0);
  if (total) *total = kaLongLong::FromU64(ok ? vfs.f_blocks * unit : 0);
  if (totalFree) *totalFree = kaLongLong::FromU64(ok ? vfs.f_bfree * unit : 0);
}

kaLongLong Files::GetDiskFree(const std::string& path) {
  kaLongLong free;
  GetDiskSpace(path, &free, nullptr, nullptr);
  return free;
}

kaLongLong Files::GetDirSize(const std::string& dir, bool recurse) {
  FileEntryList entries;
  // Only files count, each by its lstat size, so a link adds its own size and not its target's.
  List(dir, "*.*", entries, recurse, false);
  return SumSizes(entries);
}

kaLongLong Files::SumSizes(const FileEntryList& entries) {
  kaLongLong sum;
  for (const auto& e : entries) sum += e.size;
  return sum;
}

void Files::EnsureSpace(const std::string& src, const std::string& dst, bool recurse) {
  FileEntry entry;
  // The source may be a pattern; its first match gives the size of a file source.
  if (!GetEntry(src, entry)) RaiseFile(fe::kNotFound, src);
  // IsDirectory follows links, so a link to a directory is sized as its tree.
  EnsureSpaceFor(IsDirectory(src, false) ? GetDirSize(src, recurse) : entry.size, dst);
}

void Files::EnsureSpace(const FileEntryList& entries, const std::string& dst) {
  EnsureSpaceFor(SumSizes(entries), dst);
}

std::string Files::AsString(const kaLongLong& size) {
  // High() is the upper 32 bits and the Gb count is bytes shifted by 30, about four times High();
  // up to UINT32_MAX / 4 the count still fits 32 bits.
  if (size.High() > UINT32_MAX / 4)
    throw KavExceptBaseArg(12, KavErrPos("FILE", "Files::AsString", __LINE__),
                           StringVector() << size.High() << size.Low());
  const uint64_t bytes = size.ToU64();
  const uint32_t gb = static_cast<uint32_t>(bytes >> 30);
  // The low 30 bits are the remainder below one Gb, shown in whole Kb: 3 Gb plus 5 Kb plus 900
  // bytes gives "3 Gb + 5 Kb", and 1023 bytes give "0 Kb".
  const uint32_t kb = static_cast<uint32_t>((bytes & ((1u << 30) - 1)) >> 10);
  char buf[64] = {};
  if (gb != 0)
    std::snprintf(buf, sizeof buf, "%u Gb + %u Kb", gb, kb);
  else
    std::snprintf(buf, sizeof buf, "%u Kb", kb);
  return buf;
}

// ---- Working directory ---------------------------------------------------------------------

std::string Files::GetCurrentDir(bool raise) {
  char buf[PATH_MAX] = {};
  // The buffer is PATH_MAX long; a longer current directory makes getcwd fail.
  if (::getcwd(buf, sizeof buf)) return buf;
  if (raise) RaiseSys(errno, "Files::GetCurrentDir", __LINE__, StringVector());
  return {};
}

std::string Files::ChangeDir(const std::string& dir, bool raise) {
  // Without raise a failing getcwd gives an empty previous directory, and the change is still
  // tried.
  const std::string previous = GetCurrentDir(raise);
  // Without raise a failed change leaves the directory as it was and still returns the previous
  // one, so the result alone does not show the failure.
  if (::chdir(dir.c_str()) != 0 && raise)
    RaiseSys(errno, "Files::ChangeDir", __LINE__, StringVector(dir));
  return previous;
}
