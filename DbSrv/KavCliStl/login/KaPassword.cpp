/*
 * Makes and checks the "psw" values of user records. New values are Argon2id hash strings from
 * libsodium. Verify tells a hash from a legacy value by its prefix. A hash is verified through
 * libsodium; anything else is unscrambled with SecurityCode and compared in constant time. Wipe
 * zeroes password copies once used.
 */
#include "KaPassword.h"

#include <sodium.h>

#include "KaCode.h"
#include "KavExcept.h"
#include "KavUtils.h"

namespace {

constexpr int kNoMemory = 2;
constexpr std::string_view kHashPrefix = "$argon2id$";

// sodium_init is idempotent and thread-safe; a failure leaves the library unusable.
bool SodiumReady() { return sodium_init() >= 0; }

}  // namespace

std::string KaPassword::Hash(std::string_view password) {
  static_assert(crypto_pwhash_STRBYTES <= kStoredSize, "the psw field must hold a hash string");
  char out[crypto_pwhash_STRBYTES] = {};
  // A failure of either library start-up or hashing is raised as code 2.
  if (!SodiumReady() ||
      crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw KavExceptBase(kNoMemory, KavErrPos("KaPassword", "KaPassword::Hash", __LINE__));
  return std::string(out);
}

void KaPassword::Wipe(std::string& text) {
  // Growing to the capacity brings bytes past the old size into range, so leftovers of longer
  // earlier content are zeroed too.
  text.resize(text.capacity());
  sodium_memzero(text.data(), text.size());
  text.clear();
}

std::string KaPassword::HashAsTyped(std::string_view password) {
  // Upper-cased in place: no other copy is made.
  std::string upper(password);
  for (char& c : upper) c = UpperChar(c);
  std::string hash;
  try {
    hash = Hash(upper);
  } catch (...) {
    // Wiped on both paths, so the upper-cased copy survives neither an exception nor a success.
    Wipe(upper);
    throw;
  }
  Wipe(upper);
  return hash;
}

bool KaPassword::IsHash(std::string_view stored) {
  return stored.substr(0, kHashPrefix.size()) == kHashPrefix;
}

bool KaPassword::Verify(std::string_view stored, std::string_view password) {
  // A stored text ends at its first zero byte, as the field reads it.
  size_t zero = stored.find('\0');
  // Example: "ab\0\0" is compared as "ab".
  if (zero != std::string_view::npos) stored = stored.substr(0, zero);
  if (stored.empty()) return false;
  if (IsHash(stored)) {
    if (!SodiumReady()) return false;
    // The copy supplies the terminating zero that c_str needs, which a string_view need not have.
    std::string text(stored);
    return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
  }
  std::string plain(stored);
  SecurityCode().Decode(static_cast<int32_t>(plain.size()), plain.data());
  // Lengths are checked first because sodium_memcmp compares only the given count of bytes.
  return plain.size() == password.size() &&
         sodium_memcmp(plain.data(), password.data(), plain.size()) == 0;
}

std::string KaPassword::Scramble(std::string_view password) {
  std::string s(password);
  SecurityCode().Encode(static_cast<int32_t>(s.size()), reinterpret_cast<unsigned char*>(s.data()));
  return s;
}
