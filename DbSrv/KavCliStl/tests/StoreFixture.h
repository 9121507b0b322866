// What the store-table tests share: the engine tablespace with documents (masters), items
// (details, by group = document id) and plain rows (details of items, by code), and a guard that
// makes every client-library call fail, to show which operations never reach the server.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "TqlStoreTab.h"

namespace storetest {

// Counts the calls that reached the client library while it stands; each call fails.
class NoClientCalls {
 public:
  NoClientCalls() {
#define KAV_SWAP_SLOT(name, decorated, params) \
  kept_.pf##name = fncLoader.pf##name;         \
  fncLoader.pf##name = &Failing<FncLoader::T##name>::Call;
    KAV_DBCLI_FUNCTIONS(KAV_SWAP_SLOT)
#undef KAV_SWAP_SLOT
    Calls() = 0;
  }
  NoClientCalls(const NoClientCalls&) = delete;
  NoClientCalls& operator=(const NoClientCalls&) = delete;
  ~NoClientCalls() {
#define KAV_PUT_BACK(name, decorated, params) fncLoader.pf##name = kept_.pf##name;
    KAV_DBCLI_FUNCTIONS(KAV_PUT_BACK)
#undef KAV_PUT_BACK
  }
  static int& Calls() {
    static int calls = 0;
    return calls;
  }

 private:
  template <class Fn>
  struct Failing;
  template <class... A>
  struct Failing<int32_t (*)(A...)> {
    static int32_t Call(A...) {
      ++Calls();
      return kDbLibServerError;
    }
  };
  struct Slots {
#define KAV_SLOT(name, decorated, params) FncLoader::T##name pf##name = nullptr;
    KAV_DBCLI_FUNCTIONS(KAV_SLOT)
#undef KAV_SLOT
  } kept_;
};

class StoreDb : public enginetest::EngineDb {
 protected:
  void AddDoc(int id, const std::string& name) {
    db_.ClearRecBuffer("DOC");
    Set("DOC", "DID", id);
    Set("DOC", "NAME", name);
    db_.Append("DOC");
  }
  // An item of a document (grp), with a code for the plain rows under it.
  void AddPart(int id, const std::string& name, int doc, int code = 0, short score = 0) {
    db_.ClearRecBuffer("ITEM");
    Set("ITEM", "ID", id);
    Set("ITEM", "NAME", name);
    Set("ITEM", "GRP", doc);
    Set("ITEM", "CODE", code);
    Set("ITEM", "SCORE", std::to_string(score));
    db_.Append("ITEM");
  }
  void AddPlain(int code, const std::string& text) {
    db_.ClearRecBuffer("PLAIN");
    Set("PLAIN", "CODE", code);
    Set("PLAIN", "TEXT", text);
    db_.Append("PLAIN");
  }

  // Documents 1 A, 2 B, 3 C; items 1 A1 and 2 A2 under A, 3 B1 under B.
  void AddDocsAndItems() {
    AddDoc(1, "A");
    AddDoc(2, "B");
    AddDoc(3, "C");
    AddPart(1, "A1", 1);
    AddPart(2, "A2", 1);
    AddPart(3, "B1", 2);
  }
  // "id:name" of every server row of doc or item (items with ":grp" when asked), in id order,
  // read through d (another login's description, so that this login's keys stay as they are).
  static std::vector<std::string> ServerRows(DbDescription& d, const std::string& table,
                                             bool group) {
    TqlTable t(&d, table);
    const char* key = table == "item" ? "ID" : "DID";
    std::vector<std::string> rows;
    t.ClearRecBuffer();
    if (!t.SelectGe(key, DbDescription::kStepBeforeFirst)) return rows;
    while (t.Fetch()) {
      std::string row = std::string(t[key]) + ":" + std::string(t["NAME"]);
      if (group) row += ":" + std::string(t["GRP"]);
      rows.push_back(row);
    }
    return rows;
  }

  // The field's values over the table's current list, read without moving it.
  static std::vector<std::string> Column(TqlStoreTab& t, const std::string& field) {
    std::vector<std::string> out;
    TqlRecList* list;
    int* position;
    if (!t.GetCurrentList(&list, &position)) return out;
    const int kept = *position;
    for (int i = 0; i < static_cast<int>(list->size()); ++i) {
      t.SetCursorPos(i);
      out.push_back(static_cast<std::string>(t[field]));
    }
    t.SetCursorPos(kept);
    return out;
  }
};

}  // namespace storetest
