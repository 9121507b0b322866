// Files: one open file with locked reads and appends at explicit positions, and the library's
// static file and directory operations (listing, copying, moving, deleting trees, attributes,
// free space). An object owns its descriptor; it is used by one thread at a time.
//
// On this platform: byte ranges are locked with open-file-description locks, so a lock belongs to
// the descriptor and two Files objects on one file exclude each other even inside one process;
// sharing letters of the open modes are accepted and not enforced (there are no share modes).
// Paths are handed to the system as they stand; the path helpers take both "/" and "\" as
// separators. Listing patterns: "*.*" matches every name, "." and ".." included. Attributes:
// read-only is the owner's write bit; hidden is a name beginning with "."; system never occurs.
// A read-only file or directory refuses to be deleted unless read-only is cleared first. Moves
// never overwrite a target. File errors are KavFileExcept (no position); system errors are
// KavExceptSys with the errno and the module "FILE".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "KavDateTime.h"
#include "kaLongLong.h"

// The library's attribute bits.
namespace kav::fileattr {
inline constexpr int kDirectory = 1;
inline constexpr int kHidden = 2;
inline constexpr int kReadOnly = 4;
inline constexpr int kSystem = 8;
inline constexpr int kInvalid = 65535;  // the attributes could not be read
}  // namespace kav::fileattr

// Existing-target modes of the copy and move operations.
namespace kav::filemode {
inline constexpr int kRefuse = 0;           // any existing target: 704 before anything is done
inline constexpr int kSkip = 1;             // existing targets are skipped
inline constexpr int kReplace = 2;          // existing targets are deleted first
inline constexpr int kReplaceReadOnly = 3;  // as 2, read-only targets made writable first
}  // namespace kav::filemode

// One directory entry.
struct FileEntry {
  std::string name;      // as listed, no directory part
  std::string fullPath;  // the listed directory with a trailing separator, then the name
  KavDateTime lastWrite;
  kaLongLong size;
  int attributes = 0;  // kav::fileattr bits
};

using FileEntryList = std::vector<FileEntry>;
using FilePathList = std::vector<std::string>;

class Files {
 public:
  // The longest path an object keeps; a longer one is refused by the opens.
  static constexpr size_t kMaxPath = 259;
  static constexpr uint32_t kAppendFailed = 4294967295u;

  Files() = default;
  // As Open(path, mode); the path is kept even when the open fails.
  Files(const char* path, char mode);
  // As Open(path, mode, makeDir).
  Files(const char* path, const char* mode, bool makeDir);
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  ~Files();  // closes

  // Mode 'w': created new for reading and writing, or the existing file opened so; any other
  // character: the existing file for reading. The path is stored either way; true when open.
  // In both forms a mode that may create the file never follows a symbolic link at the path (the
  // open fails, ELOOP or EEXIST): a link planted there neither takes the writes nor gets its
  // target made.
  bool Open(const char* path, char mode);
  // Opens by the letters r, R, w, W, s, each optionally followed by '+' (see FILE.cpp). With
  // makeDir and write access the missing directory is created (raises 709). On failure the
  // path is cleared.
  bool Open(const char* path, const char* mode, bool makeDir);
  // True when nothing was open or the descriptor closed; the object is closed afterwards.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  int16_t IsValid() const { return fd_ >= 0 ? 1 : 0; }
  std::string GetName() const { return path_; }
  // The size's low 32 bits; 0 when no file is open.
  uint32_t GetSize() const;

  // Reads up to length bytes at offset under a lock of that range; the count read, 0 when the
  // lock or the read fails (or at the end of the file).
  uint32_t ReadAt(void* buffer, uint32_t length, uint32_t offset);
  // Appends under a lock of the range from the current size on; the offset written at, or
  // kAppendFailed when the lock or the write fails (a short write counts as failed).
  uint32_t AppendLocked(const void* buffer, uint32_t length);
  // The append and read with every step tested: 0 or the errno of the first failing step (an
  // unlock failure only when nothing failed before). With raise a failure raises KavExceptSys
  // ("Files::Write" / "Files::Read", the path as argument when one is stored).
  int Write(const void* buffer, uint32_t length, uint32_t* written, bool raise);
  int Read(void* buffer, uint32_t length, uint32_t offset, uint32_t* read, bool raise);
  // Locks the whole file, moves to its start; 0, or -1 when no file is open or the lock fails.
  int64_t Rewind();
  // Creates the stored path anew, empty and open for reading and writing; 1 when open.
  int16_t Truncate();

  // ---- Tests and listings ----
  // True when anything matches the path (a pattern counts when any name matches); 705 with raise.
  static bool Exists(const std::string& path, bool raise = false);
  // True when the path exists and is a directory; 705 with raise otherwise.
  static bool IsDirectory(const std::string& path, bool raise = false);
  static void MustExist(const std::string& path);  // 705
  // The first match of the path; false when nothing matches.
  static bool GetEntry(const std::string& path, FileEntry& entry);
  // Appends the files (and with withDirs the directories but "." and "..") of dir matching mask,
  // with recurse those of every subdirectory too; true when entries is not empty afterwards.
  static bool List(const std::string& dir, const std::string& mask, FileEntryList& entries,
                   bool recurse = false, bool withDirs = false);
  static bool ListPaths(const std::string& dir, const std::string& mask, FilePathList& paths,
                        bool recurse = false, bool withDirs = false);
  // The subdirectories of dir matching mask, without "." and "..".
  static bool ListSubdirs(const std::string& dir, const std::string& mask, FileEntryList& entries);
  static bool ListSubdirPaths(const std::string& dir, const std::string& mask, FilePathList& paths);
  // Every name matching the pattern, "." and ".." included; false when nothing matches.
  static bool ListNames(const std::string& pattern, FilePathList& names);

  // ---- Path helpers (both "/" and "\" separate) ----
  static bool IsNotDotName(const std::string& path);
  // After the last separator, else after the last colon, else the whole path.
  static std::string FileName(const std::string& path);
  // From the last dot on when it lies after the last separator; empty otherwise.
  static std::string Extension(const std::string& path);
  // Replaces, removes (ext empty or ".") or appends the extension.
  static std::string ChangeExt(const std::string& path, const std::string& ext);
  // The directory part: made full first unless isFull (raises 705), cut after (withSep) or before
  // the last separator, else the last colon; the whole path when there is neither.
  static std::string DirectoryOf(const std::string& path, bool withSep, bool isFull = false);
  // The absolute path, "." and ".." resolved by text; on failure 705 with raise, else the path.
  static std::string FullPath(const std::string& path, bool raise = true);
  // Appends a separator ("\" when the path separates with it, else "/") unless empty or present.
  static std::string AddBackslash(const std::string& path);
  static std::string RemoveBackslash(const std::string& path);  // one trailing separator

  // ---- Changes ----
  // Deletes a file; with clearReadOnly its read-only bit is cleared first. True when deleted or
  // missing; 708 with raise.
  static bool Delete(const std::string& path, bool clearReadOnly, bool raise = false);
  // Sets or clears library attribute bits (only read-only exists here); 705 when unreadable.
  static bool SetAttributes(const std::string& path, int flags, bool set);
  // Creates the path and every missing parent; true when it exists afterwards; 709 with raise.
  static bool MakeDir(const std::string& path, bool raise = false);
  // Removes the directory, with recurse emptied first; 705 when missing, 710 with raise.
  static bool RemoveDir(const std::string& path, bool recurse, bool clearReadOnly, bool raise);
  // Deletes the entries of dir matching mask; a matching subdirectory (with recurse) has its
  // content deleted by the same rules and is removed when that leaves it empty. A read-only
  // entry raises 708 unless clearReadOnly. 705 when dir is missing. True when all went well.
  static bool DeleteFiles(const std::string& dir, const std::string& mask, bool clearReadOnly,
                          bool recurse);

  // ---- Copies and moves (mode: kav::filemode) ----
  // Moves one file or directory after the space check; never overwrites. Modes 0 and 1 give
  // false when dst exists (0 with raise: 704).
  static bool Move(const std::string& src, const std::string& dst, int mode, bool raise);
  // dir plus the name of src (extension changed to ext when given); src must be a file (712).
  static bool MoveToDir(const std::string& src, const std::string& dir, const std::string& ext,
                        int mode);
  static bool CopyToDir(const std::string& src, const std::string& dir, const std::string& ext,
                        int mode);
  static bool CopyAs(const std::string& src, const std::string& dir, const std::string& name,
                     int mode);
  // Copies (moves) the files of srcDir matching mask into dstDir, with recurse keeping the tree
  // below. False when there are none or any file failed; a failed or skipped file stays.
  static bool CopyFiles(const std::string& srcDir, const std::string& dstDir,
                        const std::string& mask, const std::string& ext, int mode, bool recurse);
  static bool MoveFiles(const std::string& srcDir, const std::string& dstDir,
                        const std::string& mask, const std::string& ext, int mode, bool recurse);
  // Copies (moves) src into dst as dst plus the last part of src (711 when src is no directory).
  // A move removes the source's directories that it left empty, and nothing else.
  static bool CopyDirectory(const std::string& src, const std::string& dst, bool recurse, int mode);
  static bool MoveDirectory(const std::string& src, const std::string& dst, bool recurse, int mode);
  // Targets dstDir plus each name (extension changed to ext when given). Without all: true with
  // the first existing target in found; with all: false at the first missing one.
  static bool FindExisting(const FilePathList& paths, const std::string& dstDir,
                           const std::string& ext, bool all, std::string* found);
  static bool FindExisting(const FileEntryList& entries, const std::string& dstDir,
                           const std::string& ext, bool all, std::string* found);

  // ---- Space ----
  // True when a file of the writability test could be created in dir (and it is removed again;
  // 708 when it cannot be). Never touches a file it did not create.
  static bool IsWritable(const std::string& dir);
  // Space free for the caller, total size and total free space of the file system of path (null
  // pointers skipped); all 0 when it cannot be asked.
  static void GetDiskSpace(const std::string& path, kaLongLong* free, kaLongLong* total,
                           kaLongLong* totalFree);
  static kaLongLong GetDiskFree(const std::string& path);
  static kaLongLong GetDirSize(const std::string& dir, bool recurse);  // 12 on overflow
  static kaLongLong SumSizes(const FileEntryList& entries);            // 12 on overflow
  // src must exist (705); the target directory must be writable (707) and hold the space (706).
  static void EnsureSpace(const std::string& src, const std::string& dst, bool recurse);
  static void EnsureSpace(const FileEntryList& entries, const std::string& dst);
  // "G Gb + K Kb" or "K Kb"; 12 when the Gb count would not fit 32 bits.
  static std::string AsString(const kaLongLong& size);

  // ---- Working directory ----
  // The current directory; on failure KavExceptSys with raise, else empty.
  static std::string GetCurrentDir(bool raise);
  // Changes to dir and returns the previous directory; KavExceptSys with raise on failure.
  static std::string ChangeDir(const std::string& dir, bool raise);

 private:
  bool OpenFd(const char* path, int flags);
  // Byte-range lock of this descriptor: exclusive when writable, shared otherwise. A length of 0
  // from offset 0 covers the whole file.
  int Lock(uint64_t offset, uint64_t length, bool lock);
  // Runs io (seek and transfer; 0 or an errno) with the range locked, unlocks it and returns the
  // first error, an unlock error included. An empty range takes no lock.
  template <class Io>
  int WithRangeLocked(uint64_t offset, uint32_t length, Io io);

  int fd_ = -1;
  bool writable_ = false;
  std::string path_;  // at most kMaxPath characters; empty when no file is open
};

// File times are 100 ns ticks since 1601-01-01 universal time.
using KavFileTime = uint64_t;

// The file time read as local time, stored back as universal time.
KavDateTime FileTimeToKavTime(KavFileTime fileTime);
// The value's local parts turned into a universal file time; KavExceptSys ("KavTimeToFileTime")
// when the conversion fails.
KavFileTime KavTimeToFileTime(const KavDateTime& value);
