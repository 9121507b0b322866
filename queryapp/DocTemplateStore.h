// The letter templates of the "appright" database: table "doctemplates" (id, name, the RTF and a
// description in blobs, page margins, paper and orientation codes) with its id counter in
// "appsys". Plain code over table objects; the template editor calls it. One thread.
//
// Every write runs in a transaction of its own, begun strictly: when another one is active the
// write fails and that transaction is left alone. A write that changes nothing (the record is
// gone) is a failure too; each failure rolls back what this store began and raises.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "DbDesc.h"
#include "TqlBlobFld.h"
#include "TqlTable.h"
#include "TqlVUtil.h"

// The page of a template: what the record stores, and the paper the printer gave.
struct DocPageFields {
  int paperWidth = 210;  // mm, as the paper lies (landscape: the long side)
  int paperHeight = 297;
  int top = 35, left = 20, bottom = 35, right = 20;  // mm
  int paperId = 0;          // the paper size code of the printer settings; 0: not set
  int16_t orientation = 0;  // 1 portrait, 2 landscape; 0: not set

  bool operator==(const DocPageFields&) const = default;
};

// A store write failed and so did the rollback after it: the database may hold half of it.
class DocStoreCritical : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DocTemplate {
  int32_t id = -1;
  std::string name;         // cp1250, at most 30 characters
  std::string description;  // cp1250
  std::string rtf;          // the template's bytes
  DocPageFields page;       // margins, paper id and orientation are stored
};

class DocTemplateStore {
 public:
  // The longest name a template gets.
  static constexpr size_t kMaxNameLength = 30;

  // Binds to its own copy of the "appright" description: "doctemplates" (index "doc_id"),
  // "appsys" (index "table_name") and the two blob fields. Library errors pass through.
  explicit DocTemplateStore(const DbDescription& appright);
  DocTemplateStore(const DocTemplateStore&) = delete;
  DocTemplateStore& operator=(const DocTemplateStore&) = delete;

  // Reads the template `id` into `out`; false, `out` untouched, when there is none. Blob texts
  // end at their first zero byte; a missing blob reads as the empty text.
  bool Load(int32_t id, DocTemplate& out);

  // Stores `doc` as a new template (transaction "Append doc") under the next id of the counter
  // "doctemplates" and returns that id. An empty description or RTF stores no blob.
  int32_t SaveNew(const DocTemplate& doc);
  // Rewrites the template `doc.id` (transaction "Update doc"). An empty description keeps the
  // stored one. Raises when the template is no longer there.
  void SaveExisting(const DocTemplate& doc);
  // Deletes the template `id` and its blobs (transaction " "). Raises when it is not there.
  void Delete(int32_t id);

  DbDescription& Description() { return desc_; }

  // Raises the error of a template that is not (or no longer) there.
  [[noreturn]] static void RaiseGone(int32_t id, const char* procedure);

 private:
  // Runs `write` in the transaction `name`: begun strictly, committed after `write`; on any
  // error rolled back when this call began it, and the error raised again (DocStoreCritical
  // when the rollback fails too).
  template <class Write>
  void InTransaction(const char* name, Write&& write);
  // Positions "doctemplates" on the record `id`; raises when there is none.
  void FindOrRaise(int32_t id, const char* procedure);
  void WriteFields(const DocTemplate& doc, bool keepDescription);

  DbDescription desc_;
  TqlTable templates_;
  TqlTable counters_;
  TqlBlobFld docBlob_;
  TqlBlobFld describeBlob_;
  TqlVUtil vutil_;
};
