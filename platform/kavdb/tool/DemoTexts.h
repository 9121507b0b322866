// The demo database's reference texts: Hungarian names, towns with their postal codes, streets,
// car models of the inspection records' years and the usage modes. UTF-8 here; the generator
// turns them into code page 1250.
#pragma once

namespace kav::demo {

// Family names. Like every table here it is an array of pointers to string literals, so its length
// is sizeof(kSurnames) / sizeof(kSurnames[0]) and nothing here owns or frees the texts.
inline const char* const kSurnames[] = {
    "Nagy",    "Kovács",  "Tóth",    "Szabó",  "Horváth",  "Varga",   "Kiss",    "Molnár",
    "Németh",  "Farkas",  "Balogh",  "Papp",   "Takács",   "Juhász",  "Lakatos", "Mészáros",
    "Oláh",    "Simon",   "Rácz",    "Fekete", "Szilágyi", "Török",   "Fehér",   "Balázs",
    "Gál",     "Szűcs",   "Kocsis",  "Pintér", "Fodor",    "Szalai",  "Sipos",   "Magyar",
    "Lukács",  "Gulyás",  "Bíró",    "Király", "Katona",   "László",  "Jakab",   "Sándor",
    "Boros",   "Fazekas", "Kelemen", "Antal",  "Orosz",    "Somogyi", "Fülöp",   "Veres",
    "Vincze",  "Hegedűs", "Deák",    "Budai",  "Bálint",   "Illés",   "Vörös",   "Szőke",
    "Fábián",  "Vass",    "Lengyel", "Bognár", "Szekeres", "Hajdú",   "Halász",  "Máté",
    "Székely", "Gáspár",  "Dudás",   "Kozma",  "Pásztor",  "Bakos",   "Hegyi",   "Virág",
    "Orbán",   "Barta",   "Lőrincz",
};
// Male given names; several start with an accented capital (Ádám, Ödön), which takes two bytes in
// UTF-8 but one in code page 1250.
inline const char* const kMaleNames[] = {
    "László", "István", "József", "János", "Zoltán", "Sándor", "Gábor",  "Ferenc",
    "Attila", "Péter",  "Tamás",  "Zsolt", "Tibor",  "András", "Csaba",  "Imre",
    "Lajos",  "György", "Balázs", "Gyula", "Mihály", "Róbert", "Károly", "Norbert",
    "Ádám",   "Dávid",  "Dániel", "Béla",  "Jenő",   "Győző",  "Ödön",   "Levente",
};
// Female given names, in a list of their own apart from kMaleNames.
inline const char* const kFemaleNames[] = {
    "Mária",  "Erzsébet",  "Katalin", "Ilona",  "Éva",    "Anna",      "Zsuzsanna",
    "Margit", "Judit",     "Ágnes",   "Andrea", "Erika",  "Krisztina", "Márta",
    "Edit",   "Gabriella", "Szilvia", "Anita",  "Mónika", "Tímea",     "Eszter",
    "Réka",   "Zsófia",    "Dóra",    "Enikő",  "Ildikó", "Piroska",   "Rózsa",
};

// A town with the range of postal codes its addresses may take. Where both ends are equal, as
// Sopron's 9400 to 9400, the town has a single code.
struct City {
  const char* name;
  // In every entry below postalFrom is never above postalTo. Budapest's 1011 to 1239 is the widest
  // range.
  int postalFrom, postalTo;
};
// Names such as Őrbottyán or Hódmezővásárhely use ő and Ő, letters that code page 1250 has but
// Latin-1 lacks.
inline const City kCities[] = {
    {"Budapest", 1011, 1239},
    {"Debrecen", 4024, 4032},
    {"Szeged", 6720, 6729},
    {"Miskolc", 3525, 3535},
    {"Pécs", 7621, 7634},
    {"Győr", 9021, 9030},
    {"Nyíregyháza", 4400, 4405},
    {"Kecskemét", 6000, 6008},
    {"Székesfehérvár", 8000, 8000},
    {"Szombathely", 9700, 9700},
    {"Szolnok", 5000, 5008},
    {"Tatabánya", 2800, 2800},
    {"Kaposvár", 7400, 7400},
    {"Érd", 2030, 2030},
    {"Veszprém", 8200, 8200},
    {"Békéscsaba", 5600, 5600},
    {"Zalaegerszeg", 8900, 8900},
    {"Sopron", 9400, 9400},
    {"Eger", 3300, 3300},
    {"Nagykanizsa", 8800, 8800},
    {"Hódmezővásárhely", 6800, 6800},
    {"Salgótarján", 3100, 3100},
    {"Cegléd", 2700, 2700},
    {"Gödöllő", 2100, 2100},
    {"Szekszárd", 7100, 7100},
    {"Gyöngyös", 3200, 3200},
    {"Hajdúböszörmény", 4220, 4220},
    {"Kiskunfélegyháza", 6100, 6100},
    {"Jászberény", 5100, 5100},
    {"Orosháza", 5900, 5900},
    {"Siófok", 8600, 8600},
    {"Keszthely", 8360, 8360},
    {"Esztergom", 2500, 2500},
    {"Mosonmagyaróvár", 9200, 9200},
    {"Kalocsa", 6300, 6300},
    {"Őrbottyán", 2162, 2162},
};
// Each street name carries its kind word (utca, út, tér, körút) in the text itself, so no separate
// street kind is stored.
inline const char* const kStreets[] = {
    "Kossuth Lajos utca",
    "Petőfi Sándor utca",
    "Rákóczi út",
    "Dózsa György út",
    "Széchenyi István tér",
    "Ady Endre utca",
    "Arany János utca",
    "József Attila utca",
    "Béke utca",
    "Fő utca",
    "Jókai Mór utca",
    "Bajcsy-Zsilinszky út",
    "Vörösmarty utca",
    "Táncsics Mihály utca",
    "Szabadság tér",
    "Hunyadi János utca",
    "Bem József utca",
    "Deák Ferenc utca",
    "Kölcsey Ferenc utca",
    "Móricz Zsigmond körút",
    "Madách Imre utca",
    "Mikszáth Kálmán utca",
    "Erkel Ferenc utca",
    "Liszt Ferenc utca",
    "Bartók Béla út",
    "Tavasz utca",
    "Rózsa utca",
    "Virág utca",
    "Kert utca",
    "Dankó Pista utca",
    "Szőlőhegy utca",
    "Űrhajós utca",
};

// A car model with the model years it was built in; in every entry below yearFrom is never above
// yearTo.
struct Model {
  const char* make;
  const char* type;
  // Three characters in every entry, the manufacturer prefix that a vehicle identification number
  // begins with. All Opel rows share one, while the two Toyota rows differ.
  const char* wmi;
  // Engine codes may repeat across rows and makes: K7J appears for both Renault Thalia and Dacia
  // Logan, AEE for Škoda Octavia and Seat Cordoba.
  const char* engine;
  int yearFrom, yearTo;
};
// Years run from 1985 (Fiat Uno, Lada 2107) to 2005, the latest yearTo. Dacia Logan and Trabant
// span only two model years each.
inline const Model kModels[] = {
    {"Opel", "Astra F 1.6 GL", "W0L", "C16NZ", 1992, 1998},
    {"Opel", "Astra G 1.4 16V Club", "W0L", "X14XE", 1998, 2004},
    {"Opel", "Corsa B 1.2 Swing", "W0L", "X12SZ", 1993, 2000},
    {"Opel", "Vectra B 1.8 16V CD", "W0L", "X18XE", 1995, 2002},
    {"Suzuki", "Swift 1.3 GLX", "TSM", "G13BB", 1992, 2003},
    {"Suzuki", "Ignis 1.3 GC", "TSM", "M13A", 2000, 2005},
    {"Suzuki", "Wagon R+ 1.3 GL", "TSM", "G13BB", 1998, 2004},
    {"Volkswagen", "Golf IV 1.4 Comfortline", "WVW", "AKQ", 1998, 2004},
    {"Volkswagen", "Passat 1.8 T Highline", "WVW", "AEB", 1996, 2005},
    {"Volkswagen", "Polo 1.4 Trendline", "WVW", "AUA", 1999, 2005},
    {"Škoda", "Octavia 1.6 GLX", "TMB", "AEE", 1997, 2004},
    {"Škoda", "Fabia 1.4 Classic", "TMB", "AQW", 2000, 2005},
    {"Škoda", "Felicia 1.3 LXi", "TMB", "136B", 1995, 2001},
    {"Ford", "Focus 1.6 Ambiente", "WF0", "FYDB", 1998, 2005},
    {"Ford", "Fiesta 1.25 Zetec", "WF0", "DHA", 1996, 2002},
    {"Ford", "Mondeo 2.0 Ghia", "WF0", "NGA", 1993, 2000},
    {"Renault", "Clio II 1.2 RN", "VF1", "D7F", 1998, 2005},
    {"Renault", "Mégane 1.6 RT", "VF1", "K7M", 1996, 2002},
    {"Renault", "Thalia 1.4 Authentique", "VF1", "K7J", 1999, 2005},
    {"Toyota", "Corolla 1.4 VVT-i Terra", "SB1", "4ZZ-FE", 2000, 2005},
    {"Toyota", "Yaris 1.0 Sol", "VNK", "1SZ-FE", 1999, 2005},
    {"Peugeot", "206 1.4 XR", "VF3", "KFW", 1998, 2005},
    {"Peugeot", "306 1.6 XT", "VF3", "NFZ", 1993, 2001},
    {"Fiat", "Punto 1.2 SX", "ZFA", "188A4000", 1999, 2005},
    {"Fiat", "Uno 45 S", "ZFA", "146C7000", 1985, 1995},
    {"Fiat", "Seicento 1.1 Sporting", "ZFA", "176B2000", 1998, 2005},
    {"Daewoo", "Lanos 1.5 SE", "KLA", "A15SMS", 1997, 2005},
    {"Daewoo", "Nexia 1.5 GLE", "KLA", "G15MF", 1995, 1999},
    {"Daewoo", "Matiz 0.8 SE", "KLA", "F8CV", 1998, 2005},
    {"Lada", "2107 1500 S", "XTA", "2103", 1985, 2005},
    {"Lada", "Samara 1.5", "XTA", "21083", 1986, 2004},
    {"Dacia", "Logan 1.4 Ambiance", "UU1", "K7J", 2004, 2005},
    {"Citroën", "Xsara 1.4i SX", "VF7", "KFX", 1997, 2004},
    {"Citroën", "C4 1.6 16V SX", "VF7", "TU5JP4", 2004, 2005},
    {"Seat", "Ibiza 1.4 Stella", "VSS", "AUD", 1999, 2002},
    {"Seat", "Cordoba 1.6 SX", "VSS", "AEE", 1996, 2002},
    {"Honda", "Civic 1.4i S", "SHH", "D14A4", 1995, 2000},
    {"Hyundai", "Accent 1.3 GLS", "KMH", "G4EA", 1995, 2000},
    {"Mazda", "323 1.5 GLX", "JMZ", "Z5", 1994, 1998},
    {"Nissan", "Almera 1.5 Visia", "SJN", "QG15DE", 2000, 2005},
    {"Trabant", "1.1 Limousine", "WTA", "EA 1.1", 1990, 1991},
};

// The first clients and vehicles of a demo are fixed, so that the green-card query's first
// interval (14 to 28 days from today) always shows what is worth seeing: a client with two cards
// in it, names with accented initials (they order after Z by their bytes), plates without a
// digit, with a dash already or with a leading digit, cards on both edge days and one a day late.
inline const char* const kShowcaseClients[] = {"Ábrahám Ödön", "Érsek Éva", "Őri Zsuzsanna",
                                               "Zala Ödönné"};
// Vehicles that name the same owner give that client several green cards.
struct ShowcaseVehicle {
  // 0 to 3, the four entries of kShowcaseClients.
  int owner;  // index in kShowcaseClients
  const char* plate;
  // With the first interval at 14 to 28 days, 14 and 28 are its edge days and 29 falls just
  // outside.
  int expiresIn;  // days from today to the expiry of its latest green card
};
// Client 0 owns KAVICS at 16 and AB-123 at 25, its two cards in the interval. Client 3 owns XYZ987
// at 14 and END280 at 28, the edge days, and KES029 at 29, one day past the interval.
inline const ShowcaseVehicle kShowcaseVehicles[] = {
    {0, "KAVICS", 16}, {0, "AB-123", 25}, {1, "1ABC23", 20}, {2, "ZSU123", 21},
    {3, "XYZ987", 14}, {3, "END280", 28}, {3, "KES029", 29},
};

// Usage modes, in the same order as kUsageWeights.
inline const char* const kUsageModes[] = {"Magánhasználat", "Taxi", "Bérgépkocsi", "Oktató jármű",
                                          "Közületi"};
// One weight per usage mode: 80 + 6 + 4 + 4 + 6 = 100, so the first mode holds 80 of every 100
// weight units and each other mode 4 or 6.
inline const double kUsageWeights[] = {80, 6, 4, 4, 6};

}  // namespace kav::demo
