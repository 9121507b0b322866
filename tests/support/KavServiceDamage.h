// Damage for the tests of a damaged service: one page of a service file zeroed in place, as a
// failing disk or a bad copy leaves it. Tests that include this link SQLite.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kavtest {

// Where the first leaf page of the first stored table or index whose name matches `pattern` (a
// LIKE pattern, '\' escapes) lies in a service file that nothing has open, its log checkpointed
// into it first: its offset and size in bytes.
struct PageAt {
  int64_t offset = 0, size = 0;
};
inline void FindFirstLeaf(const std::string& file, const std::string& pattern, PageAt& at) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db,
                         "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM dbstat "
                         "WHERE name LIKE ?1 ESCAPE '\\' AND pagetype='leaf' "
                         "ORDER BY name, path LIMIT 1",
                         -1, &s, nullptr),
      SQLITE_OK);
  sqlite3_bind_text(s, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
  const bool found = sqlite3_step(s) == SQLITE_ROW;
  const int64_t page = found ? sqlite3_column_int64(s, 0) : 0;
  at.size = found ? sqlite3_column_int64(s, 1) : 0;
  at.offset = (page - 1) * at.size;
  sqlite3_finalize(s);
  sqlite3_close(db);
  ASSERT_TRUE(found) << "no leaf page of " << pattern << " in " << file;
}

// Zeroes that page in place. The file still opens; what reads or writes only other pages still
// works.
inline void ZeroFirstLeaf(const std::string& file, const std::string& pattern) {
  PageAt at;
  FindFirstLeaf(file, pattern, at);
  if (::testing::Test::HasFatalFailure()) return;
  const int fd = open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string zeros(static_cast<size_t>(at.size), '\0');
  EXPECT_EQ(pwrite(fd, zeros.data(), zeros.size(), static_cast<off_t>(at.offset)),
            static_cast<ssize_t>(at.size));
  close(fd);
}

}  // namespace kavtest
