// The rows of a select as the record engine keeps them: packed rows read back byte for byte.
#include "DbRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Rows of 300 bytes, so that runs longer than a token holds are split: empty ones, ones with
// short zero runs among their bytes, ones without a zero byte, texts with their padding, and
// zeros followed by bytes.
std::vector<uint8_t> Rows(int count, int length) {
  std::vector<uint8_t> rows(static_cast<size_t>(count) * length, 0);
  for (int i = 0; i < count; ++i) {
    uint8_t* r = rows.data() + static_cast<size_t>(i) * length;
    switch (i % 5) {
      case 0: break;
      case 1:
        for (int k = 0; k < 40; k += 2) r[k] = static_cast<uint8_t>(i + k);  // single zeros
        r[50] = 1;
        r[54] = 2;  // three zeros between
        break;
      case 2:
        for (int k = 0; k < length; ++k) r[k] = static_cast<uint8_t>(1 + (i + k) % 255);
        break;
      case 3: std::snprintf(reinterpret_cast<char*>(r), 24, "rendszam-%d", i); break;
      case 4:
        r[length - 2] = static_cast<uint8_t>(i);
        r[length - 1] = 0xff;
        break;
    }
  }
  return rows;
}

TEST(DbRowsTest, PackedRowsReadBackByteForByte) {
  constexpr int kLength = 300;
  constexpr int kCount = 30000;  // 9 MB: pages read are given back while it packs
  const std::vector<uint8_t> rows = Rows(kCount, kLength);
  void* block = std::malloc(rows.size());  // the library's FreePtr frees it
  ASSERT_NE(block, nullptr);
  std::memcpy(block, rows.data(), rows.size());
  auto held = DbRows::FromLibrary(block, rows.size(), kLength);
  held->PackIfBig(1);
  ASSERT_TRUE(held->IsPacked());
  EXPECT_EQ(held->Data(), nullptr);
  EXPECT_EQ(held->Count(), kCount);
  std::vector<uint8_t> row(kLength);
  for (int i = 0; i < kCount; ++i) {
    held->CopyRow(i, row.data());
    ASSERT_EQ(0, std::memcmp(row.data(), rows.data() + static_cast<size_t>(i) * kLength, kLength))
        << "row " << i;
  }
  EXPECT_EQ(held->Bytes(kCount - 7), std::vector<uint8_t>(rows.end() - 7 * kLength, rows.end()));
}

TEST(DbRowsTest, RowsThatDoNotShrinkStayAsTheyAre) {
  constexpr int kLength = 64;
  std::vector<uint8_t> rows(1000 * kLength);
  for (size_t k = 0; k < rows.size(); ++k) rows[k] = static_cast<uint8_t>(1 + k % 200);
  void* block = std::malloc(rows.size());
  ASSERT_NE(block, nullptr);
  std::memcpy(block, rows.data(), rows.size());
  auto held = DbRows::FromLibrary(block, rows.size(), kLength);
  held->PackIfBig(1);
  EXPECT_FALSE(held->IsPacked());
  EXPECT_EQ(held->Bytes(0), rows);
  // Bytes of the engine's own are never packed: there is no block to give back.
  auto own = DbRows::FromBytes(Rows(100, 300), 300);
  own->PackIfBig(1);
  EXPECT_FALSE(own->IsPacked());
}

}  // namespace
