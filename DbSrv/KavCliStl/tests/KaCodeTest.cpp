/*
 * Tests Code, a byte transform keyed by a string of digits, together with the security key and the
 * password checks that rely on it. Encode rotates each byte right by the key digit at its
 * position, repeating the key, and Decode rotates it back; a key character below '0' leaves its
 * byte as it is. SecurityKeyTest points KAV_REGISTRY at a file of its own for each test, so a
 * configured key can be stored and read without affecting other tests. Passwords are checked in
 * two stored forms: a salted hash, and the older scramble that depends on the configured key.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "KaCode.h"
#include "KaPassword.h"
#include "Registry.h"

namespace {

// All 256 byte values in order, so one round trip covers every possible input byte.
std::string AllBytes() {
  std::string s(256, '\0');
  for (int i = 0; i < 256; ++i) s[i] = static_cast<char>(i);
  return s;
}

TEST(Code, DecodeUndoesEncodeForEveryByteAndKey) {
  // The keys include single digits, a 17-character key, repeated digits and a key with characters
  // that are not digits.
  const char* keys[] = {"52814736", "0", "9", "12345678901234567", "8888", "0 9A"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    Code code(static_cast<int16_t>(std::strlen(key)), key);
    std::string buf = AllBytes();
    code.Encode(static_cast<int32_t>(buf.size()), reinterpret_cast<unsigned char*>(buf.data()));
    code.Decode(static_cast<int32_t>(buf.size()), buf.data());
    EXPECT_EQ(buf, AllBytes());
  }
}

TEST(Code, RotatesByTheKeyDigitAtEachPosition) {
  Code code(3, "108");
  unsigned char buf[4] = {0x81, 0x81, 0x81, 0x81};
  code.Encode(4, buf);
  // 1 bit right, none, 8 bits (a full turn), then the key repeats: 1 bit right.
  EXPECT_EQ(buf[0], 0xC0);
  EXPECT_EQ(buf[1], 0x81);
  EXPECT_EQ(buf[2], 0x81);
  EXPECT_EQ(buf[3], 0xC0);
  // Decoding with digit 1 rotates left: 11000000 (0xC0) becomes 10000001 (0x81), while digit 0
  // leaves 0x01 unchanged.
  char dec[2] = {static_cast<char>(0xC0), 0x01};
  code.Decode(2, dec);
  EXPECT_EQ(static_cast<unsigned char>(dec[0]), 0x81);
  EXPECT_EQ(dec[1], 0x01);
}

TEST(Code, KeyCharactersBelowZeroAndMissingKeysChangeNothing) {
  Code below(2, "/ ");
  Code empty(0, "123");
  Code shortKey(4, "1");  // the key's missing characters count as zero bytes
  unsigned char buf[2] = {0x12, 0x34};
  below.Encode(2, buf);
  empty.Encode(2, buf);
  EXPECT_EQ(buf[0], 0x12);
  EXPECT_EQ(buf[1], 0x34);
  // The key "1" taken as four characters: 0x12 is 00010010, and rotating it right by 1 gives
  // 00001001 (0x09); the second key character is a zero byte, so 0x34 stays.
  shortKey.Encode(2, buf);
  EXPECT_EQ(buf[0], 0x09);
  EXPECT_EQ(buf[1], 0x34);
  EXPECT_EQ(empty.SetKey(1, "4"), 0);
}

// Each test that touches the registry works on a file of its own.
class SecurityKeyTest : public ::testing::Test {
 protected:
  // The file is named after the running test and removed both before and after it, so each test
  // starts with no stored key.
  void SetUp() override {
    const char* tmp = std::getenv("KAV_TEST_TMP");
    path_ = std::filesystem::path(tmp ? tmp : "/tmp") /
            (std::string("KaCode_") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg");
    std::filesystem::remove(path_);
    setenv("KAV_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_;
};

TEST_F(SecurityKeyTest, ComesFromTheSettingWhenItHoldsDigits) {
  EXPECT_EQ(SecurityCode::ConfiguredKey(), kDefaultSecurityKey);
  kav::Registry reg;
  ASSERT_EQ(
      reg.SetValue(kSecurityKeyRegistryKey, kSecurityKeyValueName, kav::RegValue::Text("1234")),
      kav::kRegOk);
  EXPECT_EQ(SecurityCode::ConfiguredKey(), "1234");
  ASSERT_EQ(
      reg.SetValue(kSecurityKeyRegistryKey, kSecurityKeyValueName, kav::RegValue::Text("12a4")),
      kav::kRegOk);
  // A value containing a non-digit falls back to the default key as a whole, not to the digits it
  // does hold.
  EXPECT_EQ(SecurityCode::ConfiguredKey(), kDefaultSecurityKey);
}

TEST_F(SecurityKeyTest, PasswordsVerifyInBothStoredForms) {
  std::string hash = KaPassword::Hash("TITOK");
  EXPECT_TRUE(KaPassword::IsHash(hash));
  EXPECT_LT(hash.size(), KaPassword::kStoredSize);
  EXPECT_EQ(hash.find("TITOK"), std::string::npos);
  EXPECT_NE(KaPassword::Hash("TITOK"), hash);  // salted
  EXPECT_TRUE(KaPassword::Verify(hash, "TITOK"));
  EXPECT_FALSE(KaPassword::Verify(hash, "titok"));
  EXPECT_FALSE(KaPassword::Verify(hash, ""));

  // A table carried over holds the scrambled password; it still logs in, exactly.
  std::string old = KaPassword::Scramble("TITOK");
  EXPECT_FALSE(KaPassword::IsHash(old));
  EXPECT_NE(old, "TITOK");
  EXPECT_TRUE(KaPassword::Verify(old, "TITOK"));
  // Trailing zero bytes, as a fixed-size field pads a value, do not stop the match, although one
  // character more or less does.
  EXPECT_TRUE(KaPassword::Verify(old + std::string(3, '\0'), "TITOK"));  // as read from a field
  EXPECT_FALSE(KaPassword::Verify(old, "TITO"));
  EXPECT_FALSE(KaPassword::Verify(old, "TITOKK"));

  // An empty stored value is no password at all.
  EXPECT_FALSE(KaPassword::Verify("", ""));
  EXPECT_FALSE(KaPassword::Verify(std::string(4, '\0'), ""));

  // The old form follows the configured key.
  kav::Registry reg;
  ASSERT_EQ(reg.SetValue(kSecurityKeyRegistryKey, kSecurityKeyValueName, kav::RegValue::Text("3")),
            kav::kRegOk);
  // Once the key changes, the scramble made under the old key no longer verifies, a fresh scramble
  // does, and the hash does not depend on the key at all.
  EXPECT_FALSE(KaPassword::Verify(old, "TITOK"));
  EXPECT_TRUE(KaPassword::Verify(KaPassword::Scramble("TITOK"), "TITOK"));
  EXPECT_TRUE(KaPassword::Verify(hash, "TITOK"));
}

}  // namespace
