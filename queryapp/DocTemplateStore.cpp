/*
 * Reads and writes letter templates through table objects bound to a private copy of the
 * description. Load positions on the doc_id index and copies the record and both blobs. SaveNew,
 * SaveExisting and Delete each wrap their steps in InTransaction, which commits on success and
 * rolls back on any exception. FindOrRaise and RaiseGone turn a missing record into a library
 * exception, so a vanished template aborts the whole transaction. The append and update paths
 * share WriteFields.
 */
#include "DocTemplateStore.h"

#include "Cp1250.h"
#include "KavExcept.h"

namespace {

constexpr long kNoBlob = -1;
constexpr char kModule[] = "Frm_editor";

// A blob text ends at its first zero byte: the stored closing zero never reaches the editor.
std::string UpToZero(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

}  // namespace

DocTemplateStore::DocTemplateStore(const DbDescription& appright)
    : desc_(appright), templates_(&desc_, "doctemplates"), counters_(&desc_, "appsys") {
  counters_.SetIndex("table_name");
  docBlob_.Init(&desc_, "doctemplates", "doc_doc");
  describeBlob_.Init(&desc_, "doctemplates", "doc_describe");
  templates_.SetIndex("doc_id");
}

bool DocTemplateStore::Load(int32_t id, DocTemplate& out) {
  templates_["doc_id"] = static_cast<long>(id);
  if (!templates_.Find(DbDescription::kStepBeforeFirst)) return false;
  // The template is built in a local and copied at the end. An exception from a blob read or a
  // field cast therefore leaves `out` as it was.
  DocTemplate doc;
  doc.id = id;
  doc.name = static_cast<std::string>(templates_["doc_name"]);
  std::string bytes;
  if (docBlob_.Read(bytes)) doc.rtf = UpToZero(bytes);
  bytes.clear();
  if (describeBlob_.Read(bytes)) doc.description = UpToZero(bytes);
  doc.page.top = static_cast<int>(templates_["DOC_TOP_MARGIN"]);
  doc.page.left = static_cast<int>(templates_["DOC_LEFT_MARGIN"]);
  doc.page.bottom = static_cast<int>(templates_["DOC_BOTTOM_MARGIN"]);
  doc.page.right = static_cast<int>(templates_["DOC_RIGHT_MARGIN"]);
  doc.page.paperId = static_cast<int>(templates_["DOC_PAPER_ID"]);
  doc.page.orientation = static_cast<int16_t>(static_cast<int>(templates_["DOC_ORIENTATION"]));
  out = doc;
  return true;
}

template <class Write>
void DocTemplateStore::InTransaction(const char* name, Write&& write) {
  // `began` is set only after TransactionBegin returns. A strict begin that fails because another
  // transaction is active is rethrown without ending that other transaction.
  bool began = false;
  try {
    desc_.TransactionBegin(name, true);
    began = true;
    write();
    desc_.TransactionEnd(true);
  } catch (...) {
    if (began) {
      try {
        desc_.TransactionEnd(false);
      } catch (...) {
        // A failed rollback replaces the original error, because the database may now hold part of
        // the write.
        throw DocStoreCritical("rollback failed");
      }
    }
    // After a successful rollback, the original exception propagates unchanged.
    throw;
  }
}

void DocTemplateStore::FindOrRaise(int32_t id, const char* procedure) {
  templates_["doc_id"] = static_cast<long>(id);
  if (!templates_.Find(DbDescription::kStepBeforeFirst)) RaiseGone(id, procedure);
}

void DocTemplateStore::RaiseGone(int32_t id, const char* procedure) {
  const std::string text = kav::Utf8ToCp1250("A dokumentum (azonosító: ") + std::to_string(id) +
                           kav::Utf8ToCp1250(") már nincs az adatbázisban.");
  throw KavExceptBase(text.c_str(), KavErrPos(kModule, procedure, __LINE__));
}

void DocTemplateStore::WriteFields(const DocTemplate& doc, bool keepDescription) {
  // Longer names are cut to kMaxNameLength: a 35-character name keeps its first 30.
  templates_["doc_name"] = doc.name.substr(0, kMaxNameLength);
  docBlob_.Write(doc.rtf);  // the empty text drops the blob
  // On update, an empty description skips the write and so keeps the stored blob. On append it is
  // always written, and the empty text stores no blob, leaving the field at kNoBlob.
  if (!doc.description.empty() || !keepDescription) describeBlob_.Write(doc.description);
  templates_["DOC_TOP_MARGIN"] = doc.page.top;
  templates_["DOC_LEFT_MARGIN"] = doc.page.left;
  templates_["DOC_BOTTOM_MARGIN"] = doc.page.bottom;
  templates_["DOC_RIGHT_MARGIN"] = doc.page.right;
  templates_["DOC_PAPER_ID"] = doc.page.paperId;
  templates_["DOC_ORIENTATION"] = static_cast<short>(doc.page.orientation);
}

int32_t DocTemplateStore::SaveNew(const DocTemplate& doc) {
  int32_t id = -1;
  InTransaction("Append doc", [&] {
    templates_.ClearRecBuffer();
    // A cleared record holds 0 in its blob fields, which is no blob: say so.
    templates_["doc_doc"] = kNoBlob;
    templates_["doc_describe"] = kNoBlob;
    // The counter advances inside the same transaction as the append, so a failure later in the
    // lambda rolls the counter back with the record.
    id = vutil_.NextId(counters_, "doctemplates");
    templates_["doc_id"] = static_cast<long>(id);
    WriteFields(doc, false);
    templates_.Append();
  });
  return id;
}

void DocTemplateStore::SaveExisting(const DocTemplate& doc) {
  InTransaction("Update doc", [&] {
    FindOrRaise(doc.id, "TfrmEditor::SaveExisting");
    WriteFields(doc, true);
    // If Update reports no change, the record vanished between Find and Update. Raising here also
    // rolls back the field writes.
    if (!templates_.Update(false)) RaiseGone(doc.id, "TfrmEditor::SaveExisting");
  });
}

void DocTemplateStore::Delete(int32_t id) {
  InTransaction(" ", [&] {
    FindOrRaise(id, "TfrmEditor::aDelExecute");
    // Both blobs are emptied through their writes while the record is still positioned, before the
    // record itself is deleted.
    describeBlob_.Write("");
    docBlob_.Write("");
    if (!templates_.Delete(false)) RaiseGone(id, "TfrmEditor::aDelExecute");
  });
}
