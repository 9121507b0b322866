// A second process on a test's service, started by the process tests:
//   kavdb_test_child write <dbId>     appends 200 records in transactions of ten, exits 0 when all
//                                     worked
//   kavdb_test_child hold <dbId>      appends 100 records in an open transaction, locks record 1,
//                                     prints the lock's code on stdout and waits to be killed
//   kavdb_test_child one <dbId> [id]  appends record id (25) on its own (no transaction), exits 0
//                                     when it worked
//   kavdb_test_child commits <dbId> <n>  appends n records after those there are (ids from their
//                                     count + 1), each on its own; after each commit prints
//                                     "c <id>", at the end "wal <bytes>": the largest size the
//                                     service's log file had after a commit
//   kavdb_test_child find <dbId> <id>  finds record id (keeping the read snapshot of the find, as
//                                     any reader does between calls while no checkpoint of the log
//                                     is due), prints the find's code on stdout and waits to be
//                                     killed
//   kavdb_test_child open <service>  binds a handle to the service, twice, each time a new one,
//                                     and prints each InitUserEx code on a line of its own
// The data directory comes from $KAV_DATA_DIR, like the tests' own handles.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KavDbTestSupport.h"

using namespace kavdbtest;

namespace {

Image Row(int32_t id) {
  Image p(kPersonRow);
  p.I32(kPId, id);
  p.Text(kPName, "child");
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const std::string mode = argv[1];
  Api& api = Api::Get();
  if (!api.module) return 2;
  if (mode == "open") {
    for (int attempt = 0; attempt < 2; ++attempt) {
      int32_t x = 0;
      if (api.CreateDbHandler(&x)) return 3;
      auto block = ConnectionBlock("", argv[2], "CHILD", 1);
      std::printf("%d\n", api.InitUserEx(x, block.data()));
      api.FreeDbHandler(x);
    }
    return 0;
  }
  const int32_t db = std::stoi(argv[2]);
  int32_t h = 0;
  auto block = ConnectionBlock("", "svc", "CHILD", 10);
  if (api.CreateDbHandler(&h) || api.InitUserEx(h, block.data()) || api.OpenDbExA(h, db, "APP", 0))
    return 3;
  if (mode == "write") {
    for (int batch = 0; batch < 20; ++batch) {
      if (api.BeginTransaction(h, "C", 0, 0)) return 4;
      for (int i = 0; i < 10; ++i) {
        Image p = Row(1000 + batch * 10 + i);
        void* ptr = p.Ptr();
        if (api.NewRec(h, db, kPersonType, kPersonRow, &ptr)) return 5;
      }
      if (api.EndTransaction(h, 1)) return 6;
    }
    return api.FreeDbHandler(h) ? 7 : 0;
  }
  if (mode == "one") {
    Image p = Row(argc == 4 ? std::stoi(argv[3]) : 25);
    void* ptr = p.Ptr();
    if (api.NewRec(h, db, kPersonType, kPersonRow, &ptr)) return 5;
    return api.FreeDbHandler(h) ? 7 : 0;
  }
  if (mode == "commits") {
    const std::string log = std::string(std::getenv("KAV_DATA_DIR")) + "/svc.kdb-wal";
    const int32_t n = argc == 4 ? std::stoi(argv[3]) : 0;
    int32_t there = 0;
    if (int32_t rc = api.GetCount(h, db, kPersonType, &there); rc != 0 && rc != KAVDB_NOT_FOUND)
      return 8;
    long long largest = 0;
    for (int32_t id = there + 1; id <= there + n; ++id) {
      Image p = Row(id);
      void* ptr = p.Ptr();
      if (api.NewRec(h, db, kPersonType, kPersonRow, &ptr)) return 5;
      struct stat st;
      if (stat(log.c_str(), &st) == 0) largest = std::max<long long>(largest, st.st_size);
      std::printf("c %d\n", id);
      std::fflush(stdout);
    }
    std::printf("wal %lld\n", largest);
    return api.FreeDbHandler(h) ? 7 : 0;
  }
  if (mode == "find") {
    if (api.DefineKey(h, db, kPersonType, kKeyId)) return 4;
    Image p(kPersonRow);
    p.I32(kPId, argc == 4 ? std::stoi(argv[3]) : 1);
    void* ptr = p.Ptr();
    std::printf("%d\n", api.FindRec(h, db, kPersonType, kPersonRow, &ptr));
    std::fflush(stdout);
    pause();
  }
  if (mode == "hold") {
    if (api.BeginTransaction(h, "C", 0, 0)) return 4;
    for (int i = 0; i < 100; ++i) {
      Image p = Row(100 + i);
      void* ptr = p.Ptr();
      if (api.NewRec(h, db, kPersonType, kPersonRow, &ptr)) return 5;
    }
    std::printf("%d\n", api.LockRecord(h, db, kPersonType, 1));
    std::fflush(stdout);
    pause();
  }
  return 2;
}
