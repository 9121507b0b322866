// The check of a service file by `kavdb check`, run by SQLite on the file itself through a
// read-only connection: the full integrity check (every page of the file, every row of every table,
// and every index compared entry by entry with its table; the engine's own check before a write is
// the quicker one, which leaves the indexes out), then whether the file holds the engine's
// catalogue. One thread.
#pragma once
#include <string>
#include <vector>

namespace kav {

// What the check of a service file found.
struct ServiceFileCheck {
  std::vector<std::string> faults;  // in the integrity check's own words; none: the file is sound
  bool holdsService = false;        // sound, and the catalogue of the engine's format is there
};

// Checks an existing file as its log makes it: commits still in its -wal are checked with it. The
// file and its -wal are never written, truncated or deleted; SQLite may make or rebuild the -shm,
// and makes an empty -wal and a -shm beside a file that has none. At most the first hundred faults
// are given; a file that is no database at all gives the error that says so as its one fault.
// Throws DbToolError (KAVDB_READ_ERROR) when the file cannot be read without writing (an unfinished
// transaction in its -journal to roll back first, a -wal beside an empty file, a -wal or -shm this
// user cannot open or make) or cannot be read for another reason (busy past ten seconds,
// unreadable); DbToolError (KAVDB_WRITE_ERROR, in the words of that status) when the -shm or a
// temporary file it needs cannot be made or grown, for want of room most often.
ServiceFileCheck CheckServiceFile(const std::string& file);

// A -wal or -shm beside the file that lacks a permission the file has (LogFiles.h): a program that
// may write the file cannot write through it (10006) until its owner's next program opens the
// service and gives it the file's mode.
struct NarrowLogFile {
  std::string path;
  unsigned mode = 0, owner = 0;  // its permission bits and its owner's user id
  unsigned fileMode = 0;         // the file's permission bits
};
// Those beside the file, -wal first; none when the file is not there.
std::vector<NarrowLogFile> NarrowLogFiles(const std::string& file);

}  // namespace kav
