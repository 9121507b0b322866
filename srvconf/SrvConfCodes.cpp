/*
 * Maps a result code to its error text. The texts are converted once from UTF-8 to code page 1250
 * and kept in a table indexed by code.
 */
#include "SrvConfCodes.h"

#include <array>

#include "Cp1250.h"

const std::string& SrvErrorText(int32_t code) {
  // Built on first use, so no other static object's construction order matters.
  static const std::array<std::string, 11> kTexts = {
      kav::Utf8ToCp1250("A művelet nem okozott hibát."),
      kav::Utf8ToCp1250("A konfigurációs fájl nem található!"),
      kav::Utf8ToCp1250("A megadott elérési út nem található!"),
      kav::Utf8ToCp1250("Nem megfelelő fájl!"),
      kav::Utf8ToCp1250("A fájl tartalma nem megfelelő!"),
      kav::Utf8ToCp1250("Fájl olvasási hiba!"),
      kav::Utf8ToCp1250("Fájl írási hiba!"),
      kav::Utf8ToCp1250("A megadott szolgáltatás nem található!"),
      kav::Utf8ToCp1250("A kulcs nem található!"),
      kav::Utf8ToCp1250("A gépen több szerver is található!"),
      kav::Utf8ToCp1250("Ismeretlen hiba!"),
  };
  // Codes below 0 or above 9 fall back to the last entry. For example, -1 and 42 both give it, and
  // 10 itself reaches it through this branch.
  if (code < kSrvOk || code > kSrvSeveralServers) return kTexts[kSrvUnknown];
  return kTexts[code];
}
