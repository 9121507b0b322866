/*
 * Fills a newly built service with invented but consistent demo data for an inspection station:
 * reference rows, partners, clients, vehicles, certificates with their measurements, application
 * rights and one letter template. Generator draws every random choice from one mt19937 seeded from
 * the options, so a seed and a date reproduce the same draws. Run's order matters: clients exist
 * before vehicles choose owners, and vehicles exist before certificates. Each vehicle's latest
 * certificate is written first, so its earlier ones can be dated backwards from it. Texts pass
 * through Cp into code page 1250, and counts collect in the DemoSummary that FillDemo returns.
 */
#include "DemoData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "Cp1250.h"
#include "DemoTexts.h"
#include "ServiceBuilder.h"

namespace kav {

namespace {

using Rng = std::mt19937;
using namespace demo;

// Ids of the inspection database's reference data, as the queries compare them.
constexpr int32_t kCertificateTypeRegister = 1;  // the type the register lists
constexpr int32_t kCertificateTypeOther = 2;
constexpr int32_t kMeasureBaseIdle = 5;
constexpr int32_t kMeasureRaisedIdle = 8;
constexpr int32_t kFactoryValue = 1;
constexpr int32_t kRegulatoryValue = 2;
constexpr int32_t kPartnerSupplier = 1;
constexpr int32_t kPartnerOwnCompany = 2;
constexpr int32_t kPartnerClient = 3;
constexpr int32_t kPaperA4 = 9;
constexpr int32_t kPortrait = 1;
// Number of certificates written between two commits in Run.
constexpr int32_t kCertificatesPerCommit = 20000;

// Ids are stored as 23-digit zero-padded text, so text order matches numeric order; for example,
// 42 becomes twenty-one zeros followed by 42.
std::string Id(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%023lld", static_cast<long long>(n));
  return buf;
}

std::string Cp(const char* utf8) { return Utf8ToCp1250(utf8); }

// Both bounds are included.
int Uniform(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool Chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }
template <typename T, size_t N>
const T& Pick(Rng& rng, const T (&items)[N]) {
  return items[Uniform(rng, 0, static_cast<int>(N) - 1)];
}

// Dates as days since the epoch and back.
int32_t DaysOf(int32_t yyyymmdd) {
  using namespace std::chrono;
  // yyyymmdd / 10000 is the year, / 100 % 100 the month and % 100 the day; the result counts days
  // since the Unix epoch.
  year_month_day d{year{yyyymmdd / 10000}, month{static_cast<unsigned>(yyyymmdd / 100 % 100)},
                   day{static_cast<unsigned>(yyyymmdd % 100)}};
  return static_cast<int32_t>(sys_days(d).time_since_epoch().count());
}

int32_t DateOf(int32_t days) {
  using namespace std::chrono;
  // The inverse of DaysOf, packing year, month and day back into yyyymmdd.
  year_month_day d{sys_days{std::chrono::days{days}}};
  return static_cast<int32_t>(int(d.year()) * 10000 + unsigned(d.month()) * 100 +
                              unsigned(d.day()));
}

// "0,12": CO percentages as Hungarian texts.
std::string Percent(double v) {
  // For example, 0.3 prints as "0.30", and the point becomes a comma: "0,30".
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// One client of the inspection station.
struct Client {
  int64_t id;
  std::string name, postal, city, street;
};

// One vehicle with its owner.
struct Vehicle {
  int64_t id;
  // Index into clients_, not the client's id.
  size_t owner;
  const Model* model;
  int year;
  int32_t firstRegistration;
  std::string plate, vin;
  bool gas;
  bool catalyst;
  // Each certificate moves this back, so the next earlier certificate of the vehicle is dated
  // before it.
  int32_t oldestIssue = 0;  // yyyymmdd of its earliest certificate so far
};

class Generator {
 public:
  Generator(ServiceTables& t, const DemoOptions& o) : t_(t), o_(o), rng_(o.seed) {
    // A nonzero `today` in the options replaces the local date, which fixes every date the demo
    // derives.
    today_ = o.today != 0 ? o.today : LocalToday();
    todayDays_ = DaysOf(today_);
  }

  DemoSummary Run() {
    UsageModes();
    Partners();
    // A negative count acts as 0. Vehicles are 75% of the certificates and clients 90% of the
    // vehicles, each at least 1 when there is any certificate; for example, 1000 gives 750
    // vehicles and 675 clients.
    int32_t n = std::max<int32_t>(o_.certificates, 0);
    int32_t vehicles = n == 0 ? 0 : std::max<int32_t>(1, static_cast<int32_t>(n * 0.75));
    int32_t clients =
        vehicles == 0 ? 0 : std::max<int32_t>(1, static_cast<int32_t>(vehicles * 0.9));
    // The fixed rows are used only when there are enough vehicles and clients for all of them.
    showcase_ = vehicles >= static_cast<int32_t>(std::size(kShowcaseVehicles)) &&
                clients >= static_cast<int32_t>(std::size(kShowcaseClients));
    for (int32_t i = 0; i < clients; ++i) AddClient();
    for (int32_t i = 0; i < vehicles; ++i) AddVehicle();
    // Every vehicle has its latest certificate; the rest are the earlier ones of some vehicles.
    for (int32_t i = 0; i < n; ++i) {
      // The first `vehicles` passes give each vehicle its latest certificate in order. Later
      // passes pick any vehicle and mark the certificate as earlier, which relies on that
      // vehicle's oldestIssue already being set.
      size_t v = i < vehicles ? static_cast<size_t>(i)
                              : static_cast<size_t>(Uniform(rng_, 0, vehicles - 1));
      Certificate(vehicles_[v], i >= vehicles);
      if ((i + 1) % kCertificatesPerCommit == 0) {
        // Large demos commit in steps so the journal stays small; the service is still being
        // built under its temporary name.
        t_.Session().End(true);
        // After the last step a transaction is left open for the caller to end.
        t_.Session().Begin();
      }
    }
    Rights();
    Template();
    return summary_;
  }

 private:
  std::string UsageMode() {
    // The drawn index is 0-based and ids start at 1, matching the numbering in UsageModes.
    std::discrete_distribution<int> d(std::begin(kUsageWeights), std::end(kUsageWeights));
    return Id(d(rng_) + 1);
  }

  void UsageModes() {
    // Ids follow the order of kUsageModes, starting at 1.
    int i = 1;
    for (const char* m : kUsageModes) {
      RecordImage r = t_.NewRow("ZKKNAPLO", "szolg_hasz");
      r.Set("szh_id", Id(i++));
      r.Set("szh_nev", Cp(m));
      t_.Append("ZKKNAPLO", "szolg_hasz", r);
    }
  }

  void Address(int64_t id, const char* postal, const char* city, const char* street,
               const char* number) {
    RecordImage c = t_.NewRow("ZKKALAP", "cimek");
    c.Set("cim_id", Id(id));
    c.Set("cim_irszam", postal);
    c.Set("cim_telepules", Cp(city));
    c.Set("cim_kozter", Cp(street));
    c.Set("cim_hazszam", number);
    t_.Append("ZKKALAP", "cimek", c);
  }

  void Partner(int64_t id, int32_t type, const char* name, bool deleted, int64_t address) {
    RecordImage p = t_.NewRow("ZKKALAP", "partner");
    p.Set("par_id", Id(id));
    p.Set("pat_id", Id(type));
    p.Set("par_nev", Cp(name));
    p.Set("par_torolt", deleted ? "0x01" : "0x00");
    p.Set("cim_id", Id(address));
    t_.Append("ZKKALAP", "partner", p);
  }

  void Partners() {
    // The array order gives ids 1 to 3, which must match kPartnerSupplier, kPartnerOwnCompany and
    // kPartnerClient.
    const char* types[] = {"Beszállító", "Saját cég", "Ügyfél"};
    for (int i = 0; i < 3; ++i) {
      RecordImage r = t_.NewRow("ZKKALAP", "partnertipus");
      r.Set("pat_id", Id(i + 1));
      r.Set("pat_nev", Cp(types[i]));
      t_.Append("ZKKALAP", "partnertipus", r);
    }
    Address(1, "4026", "Debrecen", "Bem tér", "5.");
    Address(2, "4031", "Debrecen", "Határ út", "1/B");
    Address(3, "1117", "Budapest", "Budafoki út", "56.");
    Address(4, "4030", "Debrecen", "Szoboszlói út", "12.");
    Partner(1, kPartnerOwnCompany, "Zöldút Autószerviz és Vizsgaállomás Kft.", false, 1);
    Partner(2, kPartnerOwnCompany, "Zöldút Autójavító Bt.", true, 2);  // the company's former form
    Partner(3, kPartnerSupplier, "Műszerház Mérőeszköz Kereskedelmi Kft.", false, 3);
    Partner(4, kPartnerClient, "Hajdú Volán Zrt.", false, 4);
  }

  std::string PersonName() {
    std::string surname = Pick(rng_, kSurnames);
    std::string name;
    // The form is male in 55% of cases, a married woman's name in 30% of the other 45% (13.5%
    // overall), and female in the remaining 31.5%; 4% also get "dr.".
    if (Chance(rng_, 0.55)) {
      name = surname + " " + Pick(rng_, kMaleNames);
    } else if (Chance(rng_, 0.3)) {
      name = surname + " " + Pick(rng_, kMaleNames) + "né";  // a married woman's name
    } else {
      name = surname + " " + Pick(rng_, kFemaleNames);
    }
    if (Chance(rng_, 0.04)) name = "dr. " + name;
    return Cp(name.c_str());
  }

  void AddClient() {
    const City& c = Pick(rng_, kCities);
    int postal = Uniform(rng_, c.postalFrom, c.postalTo);
    std::string number = std::to_string(Uniform(rng_, 1, 140)) + ".";
    // 15% of numbers take the "n/X" form instead, and 20% of either form get a floor and door
    // appended.
    if (Chance(rng_, 0.15))
      number =
          std::to_string(Uniform(rng_, 1, 60)) + "/" + std::string(1, "ABC"[Uniform(rng_, 0, 2)]);
    if (Chance(rng_, 0.2))
      number += " " + std::to_string(Uniform(rng_, 1, 10)) + ". em. " +
                std::to_string(Uniform(rng_, 1, 12)) + ".";
    Client cl{static_cast<int64_t>(clients_.size() + 1), PersonName(), std::to_string(postal),
              Cp(c.name), Cp(Pick(rng_, kStreets)) + " " + number};
    // The first clients take the fixed names, but their address fields are still drawn.
    if (showcase_ && clients_.size() < std::size(kShowcaseClients))
      cl.name = Cp(kShowcaseClients[clients_.size()]);
    RecordImage r = t_.NewRow("ZKKNAPLO", "ugyfel");
    r.Set("uf_id", Id(cl.id));
    r.Set("uf_nev", cl.name);
    r.Set("uf_irszam", cl.postal);
    r.Set("uf_telepul", cl.city);
    r.Set("uf_kozterhsz", cl.street);
    t_.Append("ZKKNAPLO", "ugyfel", r);
    clients_.push_back(std::move(cl));
    ++summary_.clients;
  }

  std::string Plate() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPRSTUVZ";
    // The loop draws until it finds a plate not yet in plates_; the fixed plates are in that set
    // as well, so random plates never repeat them.
    for (;;) {
      std::string p;
      // sizeof - 2 is the index of the last letter, leaving out the terminating zero.
      for (int i = 0; i < 3; ++i) p.push_back(kLetters[Uniform(rng_, 0, sizeof kLetters - 2)]);
      char digits[8];
      std::snprintf(digits, sizeof digits, "%03d", Uniform(rng_, 1, 999));
      p += digits;
      if (plates_.insert(p).second) return p;
    }
  }

  std::string Vin(const Model& m, int year) {
    static const char kChars[] = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";
    static const char kYears[] = "ABCDEFGHJKLMNPRSTVWXY123456789";  // 1980 onwards, 30 a turn
    // The VIN is the model's prefix, five characters, a digit drawn from 0 to 9, a year character,
    // one letter and a six-digit serial.
    std::string v = m.wmi;
    for (int i = 0; i < 5; ++i) v.push_back(kChars[Uniform(rng_, 0, sizeof kChars - 2)]);
    v.push_back(static_cast<char>('0' + Uniform(rng_, 0, 9)));  // check digit
    // The year character is chosen by (year - 1980) % 30; for example, 2005 selects kYears[25].
    v.push_back(kYears[(year - 1980) % 30]);
    // Indices 0 to 22 are the 23 letters at the front of kChars.
    v.push_back(kChars[Uniform(rng_, 0, 22)]);
    char serial[8];
    std::snprintf(serial, sizeof serial, "%06d", Uniform(rng_, 0, 999999));
    return v + serial;
  }

  void AddVehicle() {
    const Model& m = Pick(rng_, kModels);
    int thisYear = today_ / 10000;
    // The model year is capped at last year and at the model's last year.
    int year = Uniform(rng_, m.yearFrom, std::min(m.yearTo, thisYear - 1));
    Vehicle v;
    v.id = static_cast<int64_t>(vehicles_.size() + 1);
    v.owner = static_cast<size_t>(Uniform(rng_, 0, static_cast<int>(clients_.size()) - 1));
    v.model = &m;
    v.year = year;
    int regYear =
        Chance(rng_, 0.7) ? year : year + Uniform(rng_, 1, 6);  // imported used cars come later
    regYear = std::min(regYear, thisYear);
    v.firstRegistration = regYear * 10000 + Uniform(rng_, 1, 12) * 100 + Uniform(rng_, 1, 28);
    const ShowcaseVehicle* fixed = showcase_ && vehicles_.size() < std::size(kShowcaseVehicles)
                                       ? &kShowcaseVehicles[vehicles_.size()]
                                       : nullptr;
    // The owner drawn above is replaced here, but the draw still takes place, so the random
    // sequence is the same either way.
    if (fixed) {
      v.owner = static_cast<size_t>(fixed->owner);
      v.plate = fixed->plate;
      plates_.insert(v.plate);
    } else {
      v.plate = Plate();
    }
    v.vin = Vin(m, year);
    v.catalyst = year >= 1993;
    // LPG is only possible with a catalyst, in 8% of those vehicles.
    v.gas = v.catalyst && Chance(rng_, 0.08);  // converted to LPG as well
    RecordImage r = t_.NewRow("ZKKNAPLO", "gepjarmu");
    r.Set("gj_id", Id(v.id));
    r.Set("gj_rendszam", v.plate);
    r.Set("gj_gyartmany", Cp(m.make));
    r.Set("gj_tipuskivitel", Cp(m.type));
    r.Set("gj_gyartasi_ev", std::to_string(year));
    r.Set("gj_alvazszam", v.vin);
    r.Set("gj_motorkod", m.engine);
    t_.Append("ZKKNAPLO", "gepjarmu", r);
    RecordImage link = t_.NewRow("ZKKNAPLO", "gepj_ugyfel");
    // The same counter numbers both current and former owner links, so gu_id stays unique.
    link.Set("gu_id", Id(++links_));
    link.Set("gj_id", Id(v.id));
    link.Set("uf_id", Id(clients_[v.owner].id));
    link.Set("gj_aktiv", "0x01");
    t_.Append("ZKKNAPLO", "gepj_ugyfel", link);
    if (Chance(rng_, 0.2)) {  // a former owner
      RecordImage old = link;
      old.Set("gu_id", Id(++links_));
      old.Set(
          "uf_id",
          Id(clients_[static_cast<size_t>(Uniform(rng_, 0, static_cast<int>(clients_.size()) - 1))]
                 .id));
      old.Set("gj_aktiv", "0x00");
      t_.Append("ZKKNAPLO", "gepj_ugyfel", old);
    }
    vehicles_.push_back(std::move(v));
    ++summary_.vehicles;
  }

  // Validity of a green card: two years for vehicles with a catalyst, one year for the others.
  static int ValidityDays(const Vehicle& v) { return v.catalyst ? 730 : 365; }

  void Certificate(Vehicle& v, bool earlier) {
    // The latest certificates were issued from two years ago up to the next weeks, so both
    // queries find rows in their first intervals; earlier ones a validity before them.
    int32_t issue = todayDays_ + Uniform(rng_, -725, 20);
    // An earlier certificate is issued one validity before the vehicle's oldest so far, up to 20
    // days earlier: from oldest - 750 to oldest - 730 days for a vehicle with a catalyst.
    if (earlier) issue = DaysOf(v.oldestIssue) - ValidityDays(v) + Uniform(rng_, -20, 0);
    const size_t index = static_cast<size_t>(v.id - 1);
    if (!earlier && showcase_ && index < std::size(kShowcaseVehicles))
      issue = todayDays_ + kShowcaseVehicles[index].expiresIn - ValidityDays(v);
    v.oldestIssue = DateOf(issue);
    int32_t expiry = issue + ValidityDays(v);
    const Client& c = clients_[v.owner];
    int64_t id = ++certificates_;
    RecordImage r = t_.NewRow("ZKKNAPLO", "tanusitvany");
    r.Set("tan_id", Id(id));
    r.Set("igt_id", Id(Chance(rng_, 0.9) ? kCertificateTypeRegister : kCertificateTypeOther));
    r.Set("szh_id", UsageMode());
    r.Set("uf_id", Id(c.id));
    r.Set("gj_id", Id(v.id));
    r.SetNumber("tan_kiallitas", DateOf(issue));
    r.SetNumber("tan_ervenyes", DateOf(expiry));
    r.Set("tan_rendszam", v.plate);
    r.Set("tan_gyartmany", Cp(v.model->make));
    r.Set("tan_tipuskivitel", Cp(v.model->type));
    r.Set("tan_gyartasi_ev", std::to_string(v.year));
    r.SetNumber("tan_forgalomba", v.firstRegistration);
    r.Set("tan_alvazszam", v.vin);
    r.Set("tan_motorkod", v.model->engine);
    r.Set("tan_uf_nev", c.name);
    r.Set("tan_uf_irszam", c.postal);
    r.Set("tan_uf_telepul", c.city);
    r.Set("tan_uf_kuzterhsz", c.street);
    t_.Append("ZKKNAPLO", "tanusitvany", r);
    ++summary_.certificates;
    // Counts expiries from 14 to 28 days ahead, both ends included.
    if (expiry >= todayDays_ + 14 && expiry <= todayDays_ + 28) ++summary_.expiringSoon;

    Measurements(id, v, kMeasureBaseIdle, false);
    Measurements(id, v, kMeasureRaisedIdle, false);
    // Gas vehicles repeat both idle measurements with the gas flag set.
    if (v.gas) {
      Measurements(id, v, kMeasureBaseIdle, true);
      Measurements(id, v, kMeasureRaisedIdle, true);
    }
  }

  // One measurement kind of a certificate: now and then a failed try before the one that passed.
  void Measurements(int64_t certificate, const Vehicle& v, int32_t kind, bool gas) {
    bool raised = kind == kMeasureRaisedIdle;
    // The limit is 0.2 at raised idle and 0.3 at base idle with a catalyst; without one it is 3.5
    // from model year 1986 and 4.5 before.
    double limit = v.catalyst ? (raised ? 0.2 : 0.3) : (v.year >= 1986 ? 3.5 : 4.5);
    // With a catalyst, the factory value is 0.10, 0.15 or 0.20 at raised idle and 0.20, 0.25 or
    // 0.30 at base idle; without one it is 1.0 to 2.5 in steps of 0.5.
    double factory =
        v.catalyst ? (raised ? 0.1 + 0.05 * Uniform(rng_, 0, 2) : 0.2 + 0.05 * Uniform(rng_, 0, 2))
                   : 1.0 + 0.5 * Uniform(rng_, 0, 3);
    // In 6% of cases a failed try at 1.10 to 1.90 times the limit is written first; the passing
    // value lies between 3% and 85% of the limit, for example 0.006 to 0.17 for a limit of 0.2.
    if (Chance(rng_, 0.06))
      Measurement(certificate, kind, gas, false, limit * (1.1 + Uniform(rng_, 0, 80) / 100.0),
                  factory, limit);
    double measured = limit * Uniform(rng_, 3, 85) / 100.0;
    Measurement(certificate, kind, gas, true, measured, factory, limit);
  }

  void Measurement(int64_t certificate, int32_t kind, bool gas, bool passed, double value,
                   double factory, double limit) {
    int64_t id = ++measurements_;
    RecordImage m = t_.NewRow("ZKKNAPLO", "meresi_eredmeny");
    m.Set("mee_id", Id(id));
    m.Set("tan_id", Id(certificate));
    m.Set("mtip_id", Id(kind));
    m.SetNumber("mee_sikeres", passed ? 1 : 0);
    m.SetNumber("mee_gaz", gas ? 1 : 0);
    m.Set("mee_eredmeny", Percent(value));
    t_.Append("ZKKNAPLO", "meresi_eredmeny", m);
    ++summary_.measurements;
    // Each measurement gets two gyari_adat rows: the factory value and the limit, under kinds 1
    // and 2.
    for (auto [kindOfValue, v] :
         {std::pair{kFactoryValue, factory}, std::pair{kRegulatoryValue, limit}}) {
      RecordImage g = t_.NewRow("ZKKNAPLO", "gyari_adat");
      g.Set("gya_id", Id(++factoryRows_));
      g.Set("mee_id", Id(id));
      g.Set("adf_id", Id(kindOfValue));
      g.Set("gya_ertek", Percent(v));
      t_.Append("ZKKNAPLO", "gyari_adat", g);
    }
  }

  // A parent of 0 marks a top-level command.
  void Command(int32_t id, int32_t parent, const char* shortName, const char* name, bool enabled) {
    RecordImage c = t_.NewRow("APPRIGHT", "commands");
    c.SetNumber("cmd_id", id);
    c.Set("cmd_shortname", shortName);
    c.SetNumber("cmd_cmd_id", parent);
    c.Set("cmd_name", Cp(name));
    c.SetNumber("cmd_enabled", enabled ? 1 : 0);
    t_.Append("APPRIGHT", "commands", c);
  }

  void Grant(int32_t who, int32_t command) {
    RecordImage r = t_.NewRow("APPRIGHT", "rights");
    r.SetNumber("apu_id", who);
    r.SetNumber("cmd_id", command);
    t_.Append("APPRIGHT", "rights", r);
  }

  void Rights() {
    Command(1, 0, "VIMORKAALKALMAZ", "Környezetvédelmi lekérdezések", true);
    Command(2, 1, "EKH5_9", "5/2002. KFF. Szabályzat 5. § (9) szerinti nyilvántartás", true);
    Command(3, 1, "ZKLEJAR", "Lejáró zöldkártyák lekérdezése", true);
    Command(4, 3, "LISTA", "Lista nyomtatás", true);
    Command(5, 3, "LEVEL", "Levelek nyomtatása", true);
    Command(6, 3, "SZERKESZT", "Alapdokumentum szerkesztése", true);
    Command(7, 1, "NEVJEGY", "Névjegy", true);
    Command(8, 1, "KARBANTARTAS", "Adatkarbantartás (nem használt)", false);

    // The queries come through a role; the register is granted to the user directly as well.
    int32_t role = AddUser(t_, NewUser{"LEKERDEZO", "", true, true});
    summary_.userId = AddUser(t_, NewUser{o_.userName, o_.password, false, true});
    for (int32_t cmd = 1; cmd <= 8; ++cmd) Grant(role, cmd);
    Grant(summary_.userId, 2);
    RecordImage link = t_.NewRow("APPRIGHT", "userlink");
    link.SetNumber("apu_id", summary_.userId);
    link.SetNumber("role_id", role);
    t_.Append("APPRIGHT", "userlink", link);
  }

  // RTF with every non-ASCII byte of the code page written as \'hh and every line a paragraph.
  static std::string Rtf(const std::string& utf8) {
    // The header declares code page 1250 and font charset 238, so the \'hh escapes below are read
    // in that code page.
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 "
        "Arial;}}\n\\f0\\fs24 ";
    for (unsigned char ch : Utf8ToCp1250(utf8)) {
      if (ch == '\n') {
        out += "\\par\n";
      } else if (ch >= 0x80) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\'%02x", ch);
        out += buf;
      } else if (ch == '\\' || ch == '{' || ch == '}') {
        out += '\\';
        out += static_cast<char>(ch);
      } else {
        out += static_cast<char>(ch);
      }
    }
    return out + "\\par\n}";
  }

  void Template() {
    // The <<...>> placeholders are stored as they are.
    const char* letter =
        "<<CEG_NEV>>\n<<CEG_IRANYITOSZAM>> <<CEG_VAROS>>\n<<CEG_UTCASZAM>>\n\n"
        "<<UGYFEL_NEV>> részére\n<<UGYFEL_IRANYITOSZAM>> <<UGYFEL_VAROS>>\n<<UGYFEL_UTCASZAM>>\n\n"
        "Tárgy: környezetvédelmi igazolólap (zöldkártya) lejárata\n\n"
        "Tisztelt <<UGYFEL_NEV>>!\n\n"
        "Értesítjük, hogy <<RENDSZAM>> forgalmi rendszámú gépjárműve környezetvédelmi "
        "igazolólapjának "
        "érvényessége <<ZK_ERVENYES>> napon lejár. Kérjük, a lejárat előtt keresse fel "
        "vizsgálóállomásunkat, "
        "hogy a környezetvédelmi felülvizsgálatot időben elvégezhessük.\n\n"
        "Nyitvatartás: hétfőtől péntekig 7:30 és 17:00 óra között.\n\n"
        "Tisztelettel:\n\n<<CEG_NEV>>\n";
    std::string rtf = Rtf(letter);
    RecordImage d = t_.NewRow("APPRIGHT", "doctemplates");
    d.SetNumber("doc_id", 1);
    d.Set("doc_name", Cp("Értesítés ZK lejáratról"));
    // Blobs are stored with their terminating zero byte, as the template editor writes them.
    d.SetNumber("doc_doc", t_.Session().NewBlob(rtf + std::string(1, '\0')));
    d.SetNumber("doc_describe",
                t_.Session().NewBlob(Cp("Levél az ügyfeleknek a lejáró zöldkártyáról") +
                                     std::string(1, '\0')));
    d.SetNumber("DOC_TOP_MARGIN", 35);
    d.SetNumber("DOC_LEFT_MARGIN", 20);
    d.SetNumber("DOC_BOTTOM_MARGIN", 35);
    d.SetNumber("DOC_RIGHT_MARGIN", 20);
    d.SetNumber("DOC_PAPER_ID", kPaperA4);
    d.SetNumber("DOC_ORIENTATION", kPortrait);
    t_.Append("APPRIGHT", "doctemplates", d);
    // Records 2 as the next id for DOCTEMPLATES, one past the doc_id written above.
    RecordImage counter = t_.NewRow("APPRIGHT", "appsys");
    counter.Set("table_name", "DOCTEMPLATES");
    counter.SetNumber("nextid", 2);
    t_.Append("APPRIGHT", "appsys", counter);
  }

  ServiceTables& t_;
  const DemoOptions& o_;
  Rng rng_;
  int32_t today_ = 0;
  int32_t todayDays_ = 0;
  std::vector<Client> clients_;
  std::vector<Vehicle> vehicles_;
  std::set<std::string> plates_;
  bool showcase_ = false;  // the first clients and vehicles are the fixed ones
  // Pre-incremented when used, so every id sequence starts at 1.
  int64_t certificates_ = 0, measurements_ = 0, factoryRows_ = 0, links_ = 0;
  DemoSummary summary_;
};

}  // namespace

int32_t LocalToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

DemoSummary FillDemo(ServiceTables& tables, const DemoOptions& options) {
  // Each Generator runs once, on a temporary that lives only for this call.
  return Generator(tables, options).Run();
}

}  // namespace kav
