/*
 * Maps numeric status codes to message texts held in two tables: one for the client's own codes
 * and one for the client-library codes. The library table also carries a per-code error flag. On
 * first use, Cp1250Texts converts both tables from UTF-8 to code page 1250 once and caches them.
 * MessageOf chooses a table by code range and falls back to the library's unknown-code text.
 * what() puts the exception's arguments into that text, and IsError reads the flag for library
 * codes.
 */
#include "DbDescError.h"

#include <array>
#include <iterator>

#include "Cp1250.h"

namespace {

// Inclusive range sizes: 2039 - 2000 + 1 = 40 client texts and 10069 - 10000 + 1 = 70 library
// entries.
constexpr int kClientCount = kDbClientLast - kDbClientFirst + 1;
constexpr int kLibCount = kDbLibLast - kDbLibFirst + 1;

// The error flag is read only by IsError, straight from this UTF-8 table; the converted copies
// keep just the text.
struct LibEntry {
  const char* text;  // UTF-8 source text
  bool error;        // counts as an error
};

// Codes 10000..10069, in order.
constexpr LibEntry kLibTable[] = {
    {"Lockolási hiba!", false},
    {"Tranzakció nyitás sikertelen!", true},
    {"Sikertelen keresés!", false},
    {"Nemlétező adatbázisnév!", true},
    {"Adatbázis zárva!", true},
    {"Az egyedi azonosító már létezik!", false},
    {"Fájl írási hiba!", true},
    {"Task nem hozható létre!", true},
    {"Túl sok felhasználó!", true},
    {"Sikertelen mentés!", true},
    {"Listahiba!", true},  // 10010
    {"Fájl olvasási hiba!", true},
    {"Hibás tábla-azonosító!", true},
    {"Hibás kulcs-azonosító!", true},
    {"Nemlétező felhasználó!", true},
    {"Hibás kapcsolat!", true},
    {"Nincs elég memória!", true},
    {"Hibás adatbázis-azonosító!", true},
    {"Sikertelen adattörlés!", true},
    {"Az adatbázis már zárva van!", false},
    {"Az adatbázis már nyitva van!", false},  // 10020
    {"Nincs megadva kulcs!", true},
    {"Hibás reláció!", true},
    {"Tranzakció aktív!", true},
    {"Lock aktív!", true},
    {"System rekord!", true},
    {"Lock hiányzik tranzakcióban!", true},
    {"Hibás lekérdezés!", true},
    {"Nincs egyértelmű kulcs!", true},
    {"Hibás irány!", true},
    {"Hibás mezőtípus!", true},  // 10030
    {"Eltérő dbo rekordméret!", true},
    {"Eltérő táblaszám!", true},
    {"Eltérő dbo verziószám!", true},
    {"Dbo hiányzik!", true},
    {"Nemlétező task!", true},
    {"Hibás rekordméret!", true},
    {"Hibás nyitási mód!", true},
    {"A függvény nem használható!", false},
    {"Nemlétező szolgáltatás!", true},
    {"Lock típusa nem módosítható!", false},  // 10040
    {"A tábla már lockolva van!", false},
    {"A szerver zárolt!", true},
    {"Eltérő verzió!", true},
    {"Ismeretlen hibakód!", true},
    {"Hibás dátumbeállítás (-)", true},
    {"Hibás dátumbeállítás (+)", true},
    {"Olvasási hiba a regisztrációs adatbázisban!", true},
    {"Hibás számítógépnév!", true},
    {"Túl hosszú megnevezés!", true},
    {"Hibás mutató!", true},  // 10050
    {"Több tranzakciótábla egy adatbázisban", true},
    {"Tranzakciótábla-név ütközés", true},
    {"Felhasználónév ütközés", true},
    {"Időtúllépés történt.", false},
    {"Írási műveletehez tranzakció szükséges!", true},
    {"Szerver oldali figyelmeztetés!", false},
    {"Szerver oldali hiba!", true},
    {"Könyvtár nem létezik, vagy írásvédett!", false},
    {"Kezdő paraméter hiányzik!", false},
    {"Az objektum nincs inicializálva!", false},  // 10060
    {"Egyedi azonosító generálása sikertelen!", false},
    {"A kiválasztott rekord nem található!", false},
    {"A rekordot már módosították, vagy törölték!", false},
    {"Kezeletlen kivétel történt a kiszolgálóban...", false},
    {"Az adatbázis megsérült, nem használható.", false},
    {"A műveletet végrehajtásához nincs joga!", false},
    {"A felhasználó tiltott", false},
    {"Nem megfelelő jelszó", false},
    {"A paraméter nem módosítható!", false},  // 10069
};

// Codes 2000..2039, in order.
constexpr const char* kClientTable[] = {
    "Táblatér nem elérhető!",
    "Adat fájl nem elérhető!",
    "Tábla nem elérhető!",
    "Mező nem elérhető!",
    "Hibás mezőérték!",
    "Hibás mozgásirány!",
    "Hibás mezőművelet!",
    "Nincs összegezhető mező!",
    "Hiányzó elem!",
    "A mező nem index!",
    "Az objektum tartalma nem rögzíthető!",  // 2010
    "Az objektum nincs inicializálva!",
    "Ez a művelet itt nem megengedett!",
    "Mester tábla nincs megadva!",
    "Az írási gyorsítótár nem üres!",
    "Érvénytelen alias név!",
    "Érvénytelen nézet!",
    "Duplikált mezőnév",
    "Hibás kulcsszó: %s!",
    "Nem megfelelő az objektum neve!",
    "Az utasítás nem megfelelően ért véget!",  // 2020
    "A megadott feltétel hibás: %s",
    "A feltételben adott érték hibás: %s",
    "Hiányzik a feltétel!",
    "Ismeretlen operátor: %s",
    "A lekérdezés fő táblája nem azonosítható!",
    "Hiányzik a FROM utasítás!",
    "Ismeretlen token: %s",
    "A mezők és a megadott értékek száma nem egyezik!",
    "Nincsenek megadva a beszúrandó mezők értékei!",
    "Az UPDATE-ben a SET utasítás hiányzik!",  // 2030
    "A mezőérték nem állítható be!",
    "Az IDENTIFIED BY hiányzik!",
    "",
    "A könyvjelző nem elérhető!",
    "Hibás könyvjelző művelet!",
    "A könyvjelző már létezik!",
    "A kurzor nem elérhető!",
    "A kurzor már létezik!",
    "Hiányzó mezőérték!",  // 2039
};

// Adding a code to either enum range without a matching table row, or the reverse, stops the build
// here instead of indexing past a table.
static_assert(std::size(kLibTable) == kLibCount && std::size(kClientTable) == kClientCount);

// Both tables in code page 1250, converted once.
struct Texts {
  // Indexed by code minus the range's first code, the same offset that MessageOf uses.
  std::array<std::string, kClientCount> client;
  std::array<std::string, kLibCount> lib;
  std::string unknown;
};

// A function-local static is built by the first caller only, even across threads. The strings
// never change afterwards, so c_str pointers taken from them stay valid for the rest of the
// program.
const Texts& Cp1250Texts() {
  static const Texts texts = [] {
    Texts t;
    for (int i = 0; i < kClientCount; ++i) t.client[i] = kav::Utf8ToCp1250(kClientTable[i]);
    for (int i = 0; i < kLibCount; ++i) t.lib[i] = kav::Utf8ToCp1250(kLibTable[i].text);
    // Copies the library entry for kDbLibUnknownCode, index 10044 - 10000 = 44, so any code
    // outside both ranges gets that text.
    t.unknown = t.lib[kDbLibUnknownCode - kDbLibFirst];
    return t;
  }();
  return texts;
}

}  // namespace

DbDescError::DbDescError(int code, const KavErrPos& pos, const StringVector& args)
    : KavExceptBaseArg(code, pos, args) {}

// Example: 2018 goes to client[18], 10044 goes to lib[44], and 0 or 5000 gets the unknown text.
// The two ranges do not overlap, so the order of the checks does not matter.
const char* DbDescError::MessageOf(int code) {
  const Texts& t = Cp1250Texts();
  if (code >= kDbLibFirst && code <= kDbLibLast) return t.lib[code - kDbLibFirst].c_str();
  if (code >= kDbClientFirst && code <= kDbClientLast)
    return t.client[code - kDbClientFirst].c_str();
  return t.unknown.c_str();
}

// code_ comes from the KavExceptBaseArg base, which the constructor filled.
const char* DbDescError::GetMessage() const { return MessageOf(code_); }

// what() is noexcept, so an exception from InsertArgs or the string assignment ends in an empty
// message. The result is stored in formatted_, which a const method can only assign if that member
// is mutable. The returned pointer stays valid until the next what() call on the same object.
const char* DbDescError::what() const noexcept {
  try {
    formatted_ = InsertArgs(GetMessage());
    return formatted_.c_str();
  } catch (...) {
    return "";
  }
}

// Example: 0 gives false; 2004 or -3 gives true because they lie outside the library range; 10002
// gives its table flag, false, and 10001 gives true.
bool DbDescError::IsError() const {
  if (code_ == kDbOk) return false;
  if (code_ < kDbLibFirst || code_ > kDbLibLast) return true;
  return kLibTable[code_ - kDbLibFirst].error;
}
