#include "DocTemplateStore.h"

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "TerravDb.h"

namespace {

using terravtest::TerravDb;

class DocTemplateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open();
    store_ = std::make_unique<DocTemplateStore>(db_.Registry()["appright"]);
  }

  // The raw blob ids of a template's record.
  std::pair<long, long> BlobIds(int32_t id) {
    TqlTable t(&db_.Registry()["appright"], "doctemplates");
    t["doc_id"] = static_cast<long>(id);
    EXPECT_TRUE(t.Find("doc_id", DbDescription::kStepBeforeFirst));
    return {static_cast<long>(t["doc_doc"]), static_cast<long>(t["doc_describe"])};
  }

  TerravDb db_;
  std::unique_ptr<DocTemplateStore> store_;
};

TEST_F(DocTemplateStoreTest, TheDemoTemplateLoadsWithoutItsClosingZero) {
  DocTemplate doc;
  ASSERT_TRUE(store_->Load(1, doc));
  EXPECT_EQ(doc.name, kav::Utf8ToCp1250("Értesítés ZK lejáratról"));
  EXPECT_EQ(doc.rtf.rfind("{\\rtf1\\ansi\\ansicpg1250", 0), 0u);
  EXPECT_EQ(doc.rtf.back(), '}');
  EXPECT_EQ(doc.rtf.find('\0'), std::string::npos);
  EXPECT_EQ(doc.description.find('\0'), std::string::npos);
  EXPECT_EQ(doc.page.top, 35);
  EXPECT_EQ(doc.page.left, 20);
  EXPECT_EQ(doc.page.paperId, 9);
  EXPECT_EQ(doc.page.orientation, 1);
  DocTemplate untouched;
  untouched.name = "x";
  EXPECT_FALSE(store_->Load(77, untouched));
  EXPECT_EQ(untouched.name, "x");
}

TEST_F(DocTemplateStoreTest, SavesNewAndExistingTemplatesWithoutGrowing) {
  DocTemplate doc;
  doc.name = "Teszt";
  doc.rtf = "{\\rtf1 abc}";
  doc.page = DocPageFields{420, 297, 10, 11, 12, 13, 8, 2};
  const int32_t id = store_->SaveNew(doc);
  EXPECT_EQ(id, 2);  // the demo's counter hands out 2 next
  // No description: no blob, and the cleared record's 0 did not stay either.
  EXPECT_EQ(BlobIds(id).second, -1);

  DocTemplate back;
  ASSERT_TRUE(store_->Load(id, back));
  EXPECT_EQ(back.rtf, doc.rtf);
  EXPECT_EQ(back.description, "");
  EXPECT_EQ(back.page.top, 10);
  EXPECT_EQ(back.page.right, 13);
  EXPECT_EQ(back.page.paperId, 8);
  EXPECT_EQ(back.page.orientation, 2);

  // Saved again and again, the text keeps its length; an empty description keeps the old one.
  back.description = "Leiras";
  store_->SaveExisting(back);
  for (int i = 0; i < 3; ++i) {
    DocTemplate again;
    ASSERT_TRUE(store_->Load(id, again));
    EXPECT_EQ(again.rtf, doc.rtf);
    EXPECT_EQ(again.description, "Leiras");
    again.description.clear();
    again.name = "Teszt " + std::to_string(i);
    store_->SaveExisting(again);
  }
  DocTemplate last;
  ASSERT_TRUE(store_->Load(id, last));
  EXPECT_EQ(last.name, "Teszt 2");
  EXPECT_EQ(last.description, "Leiras");
  EXPECT_EQ(store_->SaveNew(doc), 3);

  // A name longer than the dialog allows is cut to it.
  doc.name = std::string(40, 'N');
  const int32_t longName = store_->SaveNew(doc);
  ASSERT_TRUE(store_->Load(longName, last));
  EXPECT_EQ(last.name, std::string(30, 'N'));
}

TEST_F(DocTemplateStoreTest, DeleteDropsTheRecordAndItsBlobsAndAGoneTemplateIsAFailure) {
  DocTemplate doc;
  ASSERT_TRUE(store_->Load(1, doc));
  const auto [rtfBlob, describeBlob] = BlobIds(1);
  ASSERT_GT(rtfBlob, 0);
  store_->Delete(1);
  DocTemplate gone;
  EXPECT_FALSE(store_->Load(1, gone));
  {
    TqlTable t(&db_.Registry()["appright"], "doctemplates");
    std::string bytes;
    // The blob is gone with the record: reading its id finds nothing.
    t.ClearRecBuffer();
    t["doc_doc"] = rtfBlob;
    TqlBlobFld blob(&db_.Registry()["appright"], "doctemplates", "doc_doc");
    EXPECT_FALSE(blob.Read(bytes));
  }
  // Saving or deleting what is gone fails, naming it, and leaves no transaction behind.
  for (const bool save : {true, false}) {
    try {
      if (save) {
        store_->SaveExisting(doc);
      } else {
        store_->Delete(1);
      }
      ADD_FAILURE() << "a write of a deleted template succeeded";
    } catch (const KavExceptBase& e) {
      EXPECT_NE(std::string(e.what()).find("1)"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(db_.Registry()["appright"].TransactionBegin("after", true));
  db_.Registry()["appright"].TransactionEnd(false);
}

// A transaction begun elsewhere on the login: the store's write fails and leaves that
// transaction as it was, its work still committed by its owner.
TEST_F(DocTemplateStoreTest, AFailedWriteEndsOnlyTheTransactionItBegan) {
  DbDescription& other = db_.Registry()["appright"];
  ASSERT_TRUE(other.TransactionBegin("Outer", true));
  db_.Add("APPRIGHT", "appsys", {{"table_name", "OUTER"}, {"nextid", "5"}});
  DocTemplate doc;
  doc.name = "Teszt";
  EXPECT_THROW(store_->SaveNew(doc), KavExceptBase);
  other.TransactionEnd(true);
  TqlTable counters(&other, "appsys");
  counters["table_name"] = "OUTER";
  EXPECT_TRUE(counters.Find("table_name", DbDescription::kStepBeforeFirst));
  DocTemplate none;
  EXPECT_FALSE(store_->Load(2, none));
}

TEST_F(DocTemplateStoreTest, ARecordWithoutTextLoadsEmpty) {
  db_.Add("APPRIGHT", "doctemplates",
          {{"doc_id", "9"}, {"doc_name", "Ures"}, {"doc_doc", "-1"}, {"doc_describe", "-1"}});
  DocTemplate doc;
  doc.rtf = "previous";
  ASSERT_TRUE(store_->Load(9, doc));
  EXPECT_EQ(doc.rtf, "");
  EXPECT_EQ(doc.name, "Ures");
}

}  // namespace
