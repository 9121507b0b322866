/*
 * Checks how MasodikRowBuilder collects the certificates expiring in a date interval into a
 * customer map keyed by name. It also checks how that map becomes mail-merge rows and list-report
 * rows. Build reads the tanusitvany table through a TqlTable, and LoadOwnCompany reads the company
 * from the partner and cimek tables. MergeRows joins each customer with the company in FieldNames
 * order, and FillDataSet fills the list form's data set. Names and addresses are held as CP1250
 * bytes, so expected text goes through Cp.
 */
#include <gtest/gtest.h>

#include "Cp1250.h"
#include "KavDataSet.h"
#include "MasodikRowBuilder.h"
#include "QtApp.h"
#include "TerravDb.h"
#include "TfrmMasodikPrint.h"
#include "TqlVUtil.h"

namespace {

using terravtest::Id;
using terravtest::TerravDb;

// Converts a UTF-8 literal into the CP1250 bytes the database and the builder hold, so values
// compare byte for byte.
std::string Cp(const char* utf8) { return kav::Utf8ToCp1250(utf8); }

TEST(SplitPlate, PutsADashBeforeTheFirstDigit) {
  const struct {
    const char* plate;
    const char* split;
  } cases[] = {
      {"ABC123", "ABC-123"},
      {"KAVICS", "KAVICS-"},
      {"1ABC23", "-1ABC23"},
      {"AB-123", "AB--123"},  // a dash already there stays
      {"", "-"},
      {"CD 9", "CD -9"},
  };
  // A dash goes in front of the first digit, or at the end when there is none. "1ABC23" starts
  // with a digit, so it gets a leading dash, and "" becomes "-".
  for (const auto& c : cases) EXPECT_EQ(SplitPlate(c.plate), c.split) << c.plate;
}

// Green cards far from the demo's dates: expiring in March 2090.
const QDate kBegin(2090, 3, 10);
// Both ends belong to the interval: the cards expiring on 10 and on 20 March are both found.
const QDate kEnd(2090, 3, 20);

class MasodikRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open();
    desc_ = db_.Registry()["zkknaplo"];
    // cert_ points at desc_; desc_ is declared first, so it is destroyed after the table that uses
    // it.
    cert_ = std::make_unique<TqlTable>(&desc_, "tanusitvany");
  }

  // Card n is stored with id Id(900000 + n); the tests match on that (card 2 is Id(900002)). The
  // expiry is a yyyymmdd number, and every card shares the same address, issue date and igt_id.
  void AddCard(long id, int expires, const std::string& name, const std::string& plate) {
    db_.Add("ZKKNAPLO", "tanusitvany",
            {{"tan_id", Id(900000 + id)},
             {"igt_id", Id(1)},
             {"tan_kiallitas", "20880101"},
             {"tan_ervenyes", std::to_string(expires)},
             {"tan_rendszam", plate},
             {"tan_uf_nev", name},
             {"tan_uf_irszam", "4026"},
             {"tan_uf_telepul", "Debrecen"},
             {"tan_uf_kuzterhsz", Cp("Bem tér 5.")}});
  }

  // Both out-pointers are optional. selected receives the count of rows selected, and steps is
  // bumped once per card taken into the map.
  MasodikCustomers Build(const QDate& begin, const QDate& end, int* selected = nullptr,
                         int* steps = nullptr) {
    MasodikCustomers out;
    out.emplace("stale", MasodikCustomer{});  // emptied by the query
    MasodikRowBuilder builder(*cert_);
    builder.Build(
        begin, end, out,
        [selected](int n) {
          if (selected) *selected = n;
        },
        [steps] {
          if (steps) ++*steps;
        });
    return out;
  }

  TerravDb db_;
  DbDescription desc_;
  std::unique_ptr<TqlTable> cert_;
};

TEST_F(MasodikRowsTest, FindsTheCardsExpiringInTheIntervalInNameThenExpiryOrder) {
  AddCard(1, 20900320, Cp("Zala Ödön"), "ZZZ999");    // on the end day, a second card
  AddCard(2, 20900310, Cp("Ábrahám Éva"), "1ABC23");  // on the begin day
  AddCard(3, 20900321, Cp("Kovács Anna"), "LAT123");  // a day late: ends the scan
  AddCard(4, 20900309, Cp("Kovács Anna"), "EAR123");  // a day early: not selected
  AddCard(5, 20900315, Cp("Zala Ödön"), "KAVICS");    // the earlier of Zala's two
  AddCard(6, 20900312, Cp("Kovács Anna"), "AB-123");
  AddCard(7, 20900312, Cp("Kovács"), "PRE001");  // a prefix of a longer name

  int selected = 0, steps = 0;
  // In expiry order the cards are 2, 6, 7, 5, 1, 3. All six from the begin day on are selected,
  // and the scan stops at card 3, the first past the end day, so five cards are read (steps 5).
  const MasodikCustomers found = Build(kBegin, kEnd, &selected, &steps);
  std::vector<std::pair<std::string, std::string>> listed;
  // The map holds both of Zala's cards under one name; equal names keep expiry order, and the
  // prefix "Kovács" sorts before "Kovács Anna".
  for (const auto& [name, c] : found) listed.emplace_back(name, c.plate);
  // Names in byte order: the accented initial comes after "Z"; a client's cards in expiry order.
  const std::vector<std::pair<std::string, std::string>> expected = {{"Kovács", "PRE-001"},
                                                                     {"Kovács Anna", "AB--123"},
                                                                     {"Zala Ödön", "KAVICS-"},
                                                                     {"Zala Ödön", "ZZZ-999"},
                                                                     {"Ábrahám Éva", "-1ABC23"}};
  std::vector<std::pair<std::string, std::string>> expectedCp;
  // Only names are converted; plates are ASCII and come out split, e.g. "AB-123" as "AB--123".
  for (const auto& [n, p] : expected) expectedCp.emplace_back(Cp(n.c_str()), p);
  EXPECT_EQ(listed, expectedCp);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(selected, 6);  // everything from the begin day on was selected

  const MasodikCustomer& first = found.find(Cp("Ábrahám Éva"))->second;
  EXPECT_EQ(first.tanId, Id(900002));
  // The yyyymmdd expiry is written as yyyy.mm.dd. with a trailing dot.
  EXPECT_EQ(first.expiry, "2090.03.10.");
  EXPECT_EQ(first.street, Cp("Bem tér 5."));
}

TEST_F(MasodikRowsTest, NothingInTheIntervalGivesNoCustomers) {
  AddCard(1, 20900401, "Late", "ABC123");
  // Card 1, expiring 1 April, lies outside both intervals built here.
  EXPECT_TRUE(Build(kBegin, kEnd).empty());
  // Equal begin and end days are an interval of one day.
  AddCard(2, 20900310, "Exact", "ABC124");
  // Only card 2 expires on 10 March, so the one-day interval finds one customer.
  EXPECT_EQ(Build(kBegin, kBegin).size(), 1u);
}

TEST_F(MasodikRowsTest, ADamagedExpiryNamesTheCertificateAndKeepsWhatWasRead) {
  AddCard(1, 20900311, "Good", "ABC123");
  AddCard(2, 20900345, "Bad", "ABC124");  // March has no 45th day
  MasodikCustomers out;
  MasodikRowBuilder builder(*cert_);
  try {
    // The card dated 20900311 sorts before 20900345 and is read first. The damaged date then
    // throws KavConvertError, which carries both the certificate id and the raw value. out keeps
    // what was added before the throw. The callbacks may be null.
    builder.Build(kBegin, QDate(2090, 4, 30), out, nullptr, nullptr);
    ADD_FAILURE() << "a damaged date was read as a date";
  } catch (const KavConvertError& e) {
    EXPECT_NE(std::string(e.what()).find(Id(900002)), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("20900345"), std::string::npos) << e.what();
  }
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.begin()->first, "Good");
}

TEST_F(MasodikRowsTest, OwnCompanyIsTheUndeletedPartnerOfItsType) {
  DbDescription alap = db_.Registry()["zkkalap"];
  TqlTable partner(&alap, "partner");
  TqlTable addresses(&alap, "cimek");
  // The address table is indexed on cim_id; the Find below uses the same index.
  addresses.SetIndex("cim_id");
  // The demo's own company: the deleted former one is passed over.
  MasodikCompany company = MasodikRowBuilder::LoadOwnCompany(partner, addresses);
  EXPECT_TRUE(company.hasName);
  EXPECT_TRUE(company.hasAddress);
  EXPECT_EQ(company.name, Cp("Zöldút Autószerviz és Vizsgaállomás Kft."));
  EXPECT_EQ(company.postal, "4026");
  EXPECT_EQ(company.city, "Debrecen");
  EXPECT_EQ(company.street, Cp("Bem tér"));
  // Street and house number come back apart; MergeRows joins them with one space, as "Bem 5.".
  EXPECT_EQ(company.number, "5.");

  // Its address gone: the name stays, the address is not there.
  addresses["cim_id"] = Id(1);
  // The company's address row, cim_id 1, is found and deleted.
  ASSERT_TRUE(addresses.Find(DbDescription::kStepBeforeFirst));
  addresses.Delete(true);
  // With no address row, hasAddress is false and the address fields stay empty while the name is
  // still read.
  company = MasodikRowBuilder::LoadOwnCompany(partner, addresses);
  EXPECT_TRUE(company.hasName);
  EXPECT_FALSE(company.hasAddress);
  EXPECT_EQ(company.city, "");
}

TEST(MasodikMergeRows, ValuesFollowTheFieldOrderAndJoinTheCompanyStreet) {
  MasodikCustomers customers;
  // The fields in order: tanId, plate, name, postal code, city, street, expiry. "B" is added first
  // to show that rows follow the key order.
  customers.emplace("B", MasodikCustomer{"2", "BBB-2", "B", "2000", "Bv", "B u. 2", "2090.01.02."});
  customers.emplace("A", MasodikCustomer{"1", "AAA-1", "A", "1000", "Av", "A u. 1", "2090.01.01."});
  // The company is given as name, postal code, city, street and number.
  const auto rows =
      MasodikRowBuilder::MergeRows(customers, {"Ceg", "4026", "Debrecen", "Bem", "5."});
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), MasodikRowBuilder::FieldNames().size());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"A", "1000", "Av", "A u. 1", "AAA-1", "2090.01.01.",
                                               "Ceg", "4026", "Debrecen", "Bem 5."}));
  EXPECT_EQ(rows[1][0], "B");
  // The tenth field holds the company street and number joined by a space.
  EXPECT_EQ(MasodikRowBuilder::FieldNames()[9], "CEG_UTCASZAM");

  // The list report: name, address in one, plate, date.
  kavreport::testing::EnsureApp();
  TfrmMasodikPrint form;
  MasodikRowBuilder::FillDataSet(customers, form.cds);
  ASSERT_EQ(form.cds.Count(), 2);
  form.cds.First();
  EXPECT_EQ(form.cds.AsText("NEV"), "A");
  // CIM is postal code, city and street joined by single spaces.
  EXPECT_EQ(form.cds.AsText("CIM"), "1000 Av A u. 1");
  EXPECT_EQ(form.cds.AsText("RENDSZAM"), "AAA-1");
  EXPECT_EQ(form.cds.AsText("DATUM"), "2090.01.01.");
}

}  // namespace
