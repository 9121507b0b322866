// TqlBlobFld over the record engine and the real client library.
#include "TqlBlobFld.h"

#include <gtest/gtest.h>

#include <cstring>

#include "EngineFixture.h"

namespace enginetest {
namespace {

// SetUp prepares an unstored DOC record buffer with DID 1 and BODY -1 (no blob yet). It does
// nothing more when the base fixture skipped or failed.
class BlobFldTest : public EngineDb {
 protected:
  void SetUp() override {
    EngineDb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    db_.ClearRecBuffer("DOC");
    Set("DOC", "DID", 1);
    Set("DOC", "BODY", -1);
  }
  // Reads blob id back. ReadLob hands over a buffer that is freed here as a uint8_t array.
  bool Exists(int id) {
    void* data = nullptr;
    int length = 0;
    if (!db_.ReadLob(id, &data, &length)) return false;
    delete[] static_cast<uint8_t*>(data);
    return true;
  }
};

// Write stores the closing zero as well, so "hello" reads back as 6 bytes. A copied field reads
// the same blob.
TEST_F(BlobFldTest, ATextReadsBackWithItsClosingZero) {
  TqlBlobFld body(&db_, "doc", "BODY");
  body.Write("hello");
  db_.Append("DOC");
  std::string out;
  ASSERT_TRUE(body.Read(out));
  EXPECT_EQ(out.size(), 6u);
  EXPECT_STREQ(out.c_str(), "hello");
  EXPECT_EQ(out.back(), '\0');

  TqlBlobFld copy;
  copy = body;
  std::string again;
  ASSERT_TRUE(copy.Read(again));
  EXPECT_EQ(again, out);
}

TEST_F(BlobFldTest, TheEmptyTextDropsTheBlob) {
  TqlBlobFld body(&db_, "DOC", "BODY");
  body.Write("x");
  const int id = GetInt("DOC", "BODY");
  // Writing the empty text deletes the blob and sets BODY back to -1.
  body.Write("");
  EXPECT_EQ(GetInt("DOC", "BODY"), -1);
  EXPECT_FALSE(Exists(id));
  std::string out = "unchanged";
  // Read then returns false and leaves the string untouched.
  EXPECT_FALSE(body.Read(out));
  EXPECT_EQ(out, "unchanged");
}

TEST_F(BlobFldTest, WritingTwiceLeavesOneBlob) {
  TqlBlobFld body(&db_, "DOC", "BODY");
  body.Write("one");
  const int first = GetInt("DOC", "BODY");
  body.Write("two");
  const int second = GetInt("DOC", "BODY");
  // The second write replaces the first blob, so only one stays.
  EXPECT_FALSE(Exists(first)) << "no stored record named it";
  EXPECT_TRUE(Exists(second));
}

TEST_F(BlobFldTest, AnUnboundBlobFieldRaises2011) {
  TqlBlobFld none;
  std::string out;
  // Both Read (i = 0) and Write (i = 1) of an unbound field must throw kDbErrNotInitialised from
  // Validate. ADD_FAILURE fires if either call returns.
  for (int i = 0; i < 2; ++i) {
    try {
      if (i == 0)
        none.Read(out);
      else
        none.Write("x");
      ADD_FAILURE() << "no exception";
    } catch (const DbDescError& e) {
      EXPECT_EQ(e.GetCode(), kDbErrNotInitialised);
      EXPECT_EQ(e.GetPos().procedure, "TqlBlobFld::Validate");
      EXPECT_EQ(e.GetPos().line, 135);
      EXPECT_NE(std::string(e.what()).find("\n (TqlBlobFld::pDsc)"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace enginetest
