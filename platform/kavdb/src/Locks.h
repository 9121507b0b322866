// LockStore: record locks of a service, kept in a small side file (<service>.kdl) next to the
// service so that taking or dropping a lock commits at once, whatever transaction the handle has
// open, and every handle and process sees it. A lock belongs to (process id, handle); locks of dead
// processes are purged.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Connection.h"

namespace kavdb {

class LockStore {
 public:
  LockStore(const std::string& servicePath, int timeoutMs, int32_t handle, std::string user);
  // 0, or 10005 when another owner holds the lock.
  int32_t Lock(int32_t dbId, int32_t type, int32_t key);
  // 0, or 10002 when this owner holds no such lock.
  int32_t Unlock(int32_t dbId, int32_t type, int32_t key);
  // The holder's user name, or 10002.
  int32_t Holder(int32_t dbId, int32_t type, int32_t key, std::string& user);
  // 28-byte entries of every lock.
  std::string List();
  void ReleaseAll();

 private:
  void PurgeDead();
  std::unique_ptr<Connection> c_;
  int32_t handle_;
  std::string user_;
};

}  // namespace kavdb
