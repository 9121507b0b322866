/*
 * Keeps record locks as rows of the kav_lock table in a side SQLite file, one row per (dbid, type,
 * lkey) with the owning process id, handle and user name. Lock, Holder and List first purge the
 * rows of processes that no longer exist, so locks left by a process that died vanish at the next
 * such call. Unlock and ReleaseAll remove only rows whose pid and handle are this process's and
 * this store's. List returns fixed 28-byte entries in insertion order.
 */
#include "Locks.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Status.h"

namespace kavdb {
namespace {

// Signal 0 only probes whether the process exists. EPERM means it exists but belongs to another
// user, so it counts as alive. A pid of 0 or less is dead, since kill would then address process
// groups.
bool ProcessAlive(int64_t pid) { return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Appends the low 32 bits in little-endian order, e.g. 258 gives bytes 02 01 00 00.
void PutI32(std::string& out, int64_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(u >> (8 * i)));
}

}  // namespace

// Drops the last four characters of the service path and appends ".kdl", e.g. "svc.abc" becomes
// "svc.kdl".
LockStore::LockStore(const std::string& servicePath, int timeoutMs, int32_t handle,
                     std::string user)
    : c_(Connection::Open(servicePath.substr(0, servicePath.size() - 4) + ".kdl", true, timeoutMs)),
      handle_(handle),
      user_(std::move(user)) {
  // The primary key lets at most one owner hold a given (dbid, type, lkey) at a time.
  c_->Exec(
      "CREATE TABLE IF NOT EXISTS kav_lock(dbid INTEGER NOT NULL, type INTEGER NOT NULL, lkey "
      "INTEGER NOT NULL,"
      " pid INTEGER NOT NULL, handle INTEGER NOT NULL, user TEXT NOT NULL, PRIMARY KEY(dbid, type, "
      "lkey))");
}

void LockStore::PurgeDead() {
  // The pids are gathered first and the SELECT is finished (its scope closes) before any DELETE
  // runs, so no row is deleted from the table while it is still being read.
  std::vector<int64_t> dead;
  {
    Stmt s = c_->Prepare("SELECT DISTINCT pid FROM kav_lock");
    while (s.Step())
      if (!ProcessAlive(s.Int(0))) dead.push_back(s.Int(0));
  }
  for (int64_t pid : dead) c_->Prepare("DELETE FROM kav_lock WHERE pid=?1").Bind(1, pid).Step();
}

int32_t LockStore::Lock(int32_t dbId, int32_t type, int32_t key) {
  // The purge, the check for a holder and the insert all run inside one write scope, which is
  // committed only after the insert.
  WriteScope w(*c_, false);
  PurgeDead();
  {
    Stmt s = c_->Prepare("SELECT pid, handle FROM kav_lock WHERE dbid=?1 AND type=?2 AND lkey=?3");
    s.Bind(1, dbId).Bind(2, type).Bind(3, key);
    // The same pid and handle taking the lock again gets KAVDB_OK. Any other owner gets
    // KAVDB_DUPLICATE, including another handle of this same process.
    if (s.Step()) return (s.Int(0) == getpid() && s.Int(1) == handle_) ? KAVDB_OK : KAVDB_DUPLICATE;
  }
  Stmt s = c_->Prepare(
      "INSERT INTO kav_lock(dbid, type, lkey, pid, handle, user) VALUES(?1,?2,?3,?4,?5,?6)");
  s.Bind(1, dbId).Bind(2, type).Bind(3, key).Bind(4, getpid()).Bind(5, handle_).BindText(6, user_);
  s.Step();
  w.Commit();
  return KAVDB_OK;
}

int32_t LockStore::Unlock(int32_t dbId, int32_t type, int32_t key) {
  Stmt s = c_->Prepare(
      "DELETE FROM kav_lock WHERE dbid=?1 AND type=?2 AND lkey=?3 AND pid=?4 AND handle=?5");
  s.Bind(1, dbId).Bind(2, type).Bind(3, key).Bind(4, getpid()).Bind(5, handle_);
  s.Step();
  // sqlite3_changes counts the rows deleted by this statement. It is 0 when no lock has that key,
  // and also when the lock belongs to another owner.
  return sqlite3_changes(c_->Raw()) > 0 ? KAVDB_OK : KAVDB_NOT_FOUND;
}

int32_t LockStore::Holder(int32_t dbId, int32_t type, int32_t key, std::string& user) {
  PurgeDead();
  Stmt s = c_->Prepare("SELECT user FROM kav_lock WHERE dbid=?1 AND type=?2 AND lkey=?3");
  s.Bind(1, dbId).Bind(2, type).Bind(3, key);
  if (!s.Step()) return KAVDB_NOT_FOUND;
  user = s.Text(0);
  return KAVDB_OK;
}

// Each entry is dbid, type, lkey, pid and handle as little-endian 32-bit values followed by 8 zero
// bytes, so 3 locks give 84 bytes. No locks gives an empty string.
std::string LockStore::List() {
  PurgeDead();
  std::string out;
  Stmt s = c_->Prepare("SELECT dbid, type, lkey, pid, handle FROM kav_lock ORDER BY rowid");
  while (s.Step()) {
    for (int i = 0; i < 5; ++i) PutI32(out, s.Int(i));
    out.append(8, '\0');
  }
  return out;
}

// Removes this owner's rows without purging dead processes.
void LockStore::ReleaseAll() {
  c_->Prepare("DELETE FROM kav_lock WHERE pid=?1 AND handle=?2")
      .Bind(1, getpid())
      .Bind(2, handle_)
      .Step();
}

}  // namespace kavdb
