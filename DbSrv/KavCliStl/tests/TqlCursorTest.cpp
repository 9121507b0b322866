#include <gtest/gtest.h>

#include <memory>

#include "TestService.h"
#include "TqlSrvObject.h"
#include "TqlTable.h"

namespace {

using testsvc::ErrorOf;

// A table that shows the server handle of its bookmarks.
struct PeekTable : TqlTable {
  using TqlTable::TqlTable;
  int32_t HandleOf(const std::string& name) { return bookmarks_[name].GetHandle(); }
};

class TqlCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map_.SetDbHandler(svc_.Handle());
    ASSERT_TRUE(map_.OpenTablespace("PARTNER", 0, 0, false));
    desc_ = map_["PARTNER"];
    // Insertion order differs from name order and from id order.
    const struct {
      long id;
      const char* name;
    } rows[] = {{2, "Nagy"}, {3, "Abai"}, {1, "Kiss"}};
    TqlTable t(&desc_, "ugyfel");
    for (const auto& r : rows) {
      t.ClearRecBuffer();
      t["azon"] = r.id;
      t["nev"] = r.name;
      t.Append();
    }
  }
  std::string Name(TqlTable& t) { return t[t.AliasByName("NEV", true)]; }

  testsvc::Service svc_;
  DbDescMap map_;
  DbDescription desc_;
};

TEST_F(TqlCursorTest, GoCursorMovesAlongItsIndexAndRestoresTheTableKey) {
  TqlTable t(&desc_, "ugyfel");
  t.SetAlias("NAME", "NEV");
  ASSERT_TRUE(t.CreateCursor("byName", "name"));  // an alias: the field's name is kept
  t.SetIndex("azon");

  ASSERT_TRUE(t.GoCursor("byName", 0, 5));
  EXPECT_EQ(Name(t), "Abai");
  EXPECT_EQ(t.GetIndex(), "AZON");
  ASSERT_TRUE(t.GoCursor("byName", 2, 5));
  EXPECT_EQ(Name(t), "Kiss");
  ASSERT_TRUE(t.GoCursor("byName", 2, 5));
  EXPECT_EQ(Name(t), "Nagy");
  EXPECT_FALSE(t.GoCursor("byName", 2, 5));  // past the end
  EXPECT_EQ(t.GetIndex(), "AZON");
  // The table's own key is the one the server uses again.
  ASSERT_TRUE(t.Go(0, 5));
  EXPECT_EQ(static_cast<long>(t["azon"]), 1);

  StringVector args;
  EXPECT_EQ(ErrorOf([&] { t.CreateCursor("byName", "azon"); }, &args), kDbErrCursorExists);
  EXPECT_EQ(ErrorOf([&] { t.GoCursor("byname", 0, 5); }, &args), kDbErrCursorUnavailable);
  EXPECT_EQ(args, StringVector("byname"));
  t.DropCursor("nincs");
  t.DropCursor("byName");
  EXPECT_EQ(ErrorOf([&] { t.GoCursor("byName", 0, 5); }), kDbErrCursorUnavailable);
}

TEST_F(TqlCursorTest, GoCursorOnATableWithoutKeyLeavesItWithout) {
  TqlTable t(&desc_, "ugyfel");
  ASSERT_TRUE(t.CreateCursor("c", "nev"));
  ASSERT_TRUE(t.GoCursor("c", 3, 5));
  EXPECT_EQ(Name(t), "Nagy");
  EXPECT_EQ(t.GetIndex(), "");
  // A cursor on a field that is no key fails when it is used; the key stays as it was.
  ASSERT_TRUE(t.CreateCursor("bad", "irszam"));
  EXPECT_EQ(ErrorOf([&] { t.GoCursor("bad", 0, 5); }), kDbErrNotIndex);
  EXPECT_EQ(t.GetIndex(), "");
}

TEST_F(TqlCursorTest, BookmarkReturnsToItsRecordAndIsDroppedWithItsLastHolder) {
  int32_t handle = -1;
  {
    auto t = std::make_unique<PeekTable>(&desc_, "ugyfel");
    t->SetIndex("nev");
    ASSERT_TRUE(t->Go(0, 5));  // Abai
    t->CreateBookmark("mark");
    StringVector args;
    EXPECT_EQ(ErrorOf([&] { t->CreateBookmark("mark"); }, &args), kDbErrBookmarkExists);
    t->CreateBookmark("Mark");  // names differ by case: two bookmarks
    ASSERT_TRUE(t->Go(3, 5));
    EXPECT_EQ(Name(*t), "Nagy");
    ASSERT_TRUE(t->GetBookmark("mark"));
    ASSERT_TRUE(t->Go(4, 5));  // the server's current record is the bookmarked one
    EXPECT_EQ(Name(*t), "Abai");
    EXPECT_EQ(ErrorOf([&] { t->GetBookmark("nincs"); }, &args), kDbErrBookmarkUnavailable);
    EXPECT_EQ(args, StringVector("nincs"));
    EXPECT_EQ(ErrorOf([&] { t->SetBookmark("nincs"); }), kDbErrBookmarkUnavailable);
    t->DropBookmark("nincs");

    PeekTable copy;
    copy = *t;
    t.reset();  // the copy still holds the bookmark
    ASSERT_TRUE(copy.Go(3, 5));
    ASSERT_TRUE(copy.GetBookmark("mark"));
    ASSERT_TRUE(copy.Go(4, 5));
    EXPECT_EQ(Name(copy), "Abai");

    // The handle the server gave, to look at it after the last holder is gone.
    handle = copy.HandleOf("mark");
    ASSERT_NE(handle, -1);
    EXPECT_EQ(desc_.BookmarkOperation(handle, 1), 0);
  }
  // Gone from the server: the handle no longer names a bookmark.
  EXPECT_NE(desc_.BookmarkOperation(handle, 1), 0);
}

// A server object whose create and drop are counted: the base's sharing rules.
class CountedObject final : public TqlSrvObject {
 public:
  explicit CountedObject(int32_t createCode = 0) : createCode_(createCode) {}
  CountedObject(const CountedObject& other) : TqlSrvObject() { TqlSrvObject::operator=(other); }
  CountedObject& operator=(const CountedObject& other) {
    TqlSrvObject::operator=(other);
    return *this;
  }
  ~CountedObject() { Release(); }

  static int creates, drops;

 protected:
  int32_t DoCreate(_SrvData* data) override {
    ++creates;
    data->handle = 77;
    return createCode_;
  }
  int32_t DoDrop(int32_t handle) override {
    EXPECT_EQ(handle, 77);
    ++drops;
    return 0;
  }

 private:
  int32_t createCode_;
};
int CountedObject::creates = 0;
int CountedObject::drops = 0;

TEST(TqlSrvObjectTest, TheLastHolderDropsExactlyOnce) {
  CountedObject::creates = CountedObject::drops = 0;
  DbDescription desc;
  {
    CountedObject a;
    ASSERT_EQ(a.Create(&desc), 0);
    CountedObject b(a);
    CountedObject c;
    c = b;
    c = c;                // self-assignment keeps the count
    b = CountedObject();  // b gives up its share for none
    EXPECT_EQ(b.GetHandle(), -1);
    EXPECT_EQ(CountedObject::drops, 0);
    a.Release();
    a.Release();  // a holds nothing any more
    EXPECT_EQ(CountedObject::drops, 0);
    EXPECT_EQ(c.GetHandle(), 77);
  }
  EXPECT_EQ(CountedObject::drops, 1);

  // A failed create holds data of its own, shared with no copy: released without a drop.
  {
    CountedObject failed(10057);
    EXPECT_EQ(failed.Create(&desc), 10057);
    CountedObject copy(failed);  // nothing to share
    EXPECT_EQ(copy.GetHandle(), -1);
    EXPECT_EQ(copy.Release(), 0);
  }
  EXPECT_EQ(CountedObject::drops, 1);

  // A second Create releases the first server object.
  {
    CountedObject a;
    a.Create(&desc);
    a.Create(&desc);
    EXPECT_EQ(CountedObject::drops, 2);
  }
  EXPECT_EQ(CountedObject::drops, 3);

  // Assigning over the last holder drops its object; taking the data one already shares does not.
  {
    CountedObject a, b;
    a.Create(&desc);
    b.Create(&desc);
    a = b;
    EXPECT_EQ(CountedObject::drops, 4);
    b = a;
    EXPECT_EQ(CountedObject::drops, 4);
    EXPECT_EQ(b.GetHandle(), 77);
  }
  EXPECT_EQ(CountedObject::drops, 5);
  EXPECT_EQ(CountedObject::creates, 6);
}

TEST(TqlSrvObjectTest, ValidatorWithoutDescriptionRaises2011) {
  TqlBookmark bookmark;
  KavErrPos pos;
  EXPECT_EQ(ErrorOf([&] { bookmark.Validator(); }, nullptr, &pos), kDbErrNotInitialised);
  EXPECT_EQ(pos.file, "TqlSrvObject");
  EXPECT_EQ(pos.line, 36);
  EXPECT_EQ(bookmark.Set(), kDbErrBookmarkUnavailable);  // no handle: returned, not raised
}

}  // namespace
