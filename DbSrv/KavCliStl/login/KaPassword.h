// Passwords of the user table "dbuser": stored as Argon2id hash strings (salt and parameters
// inside). A stored value that is no hash string is a password scrambled with SecurityCode, as
// older tables hold it, and is still accepted. Any thread.
#pragma once
#include <string>
#include <string_view>

class KaPassword {
 public:
  // Room a stored hash string needs, its terminating zero included (the "psw" field's length).
  static constexpr size_t kStoredSize = 128;

  // The hash string of a password (the login compares passwords upper case, so callers pass
  // them as the login will). Throws KavExceptBase code 2 when hashing runs out of memory.
  static std::string Hash(std::string_view password);
  // The hash string of a password as typed: a-z upper-cased first, as the login compares it.
  // What a new user's "psw" holds; the upper-cased copy is wiped.
  static std::string HashAsTyped(std::string_view password);

  // Whether the password matches the stored value: a hash string is verified; any other value is
  // unscrambled with SecurityCode and compared exactly. An empty stored value never matches.
  static bool Verify(std::string_view stored, std::string_view password);

  // Whether a stored value is a hash string rather than a scrambled password.
  static bool IsHash(std::string_view stored);

  // Zeroes every byte the string holds within its room (so also what it held before it shrank)
  // and empties it; for copies of a password once they have served.
  static void Wipe(std::string& text);

  // The old stored form of a password (scrambled with SecurityCode); for tables carried over
  // and for tests of them.
  static std::string Scramble(std::string_view password);
};
