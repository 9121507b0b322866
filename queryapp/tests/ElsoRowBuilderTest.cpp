/*
 * Checks how the printed register's rows are built. ElsoCoValues joins base and raised readings
 * into four cells. ElsoRowBuilder walks the certificates selected from the begin day on, keeps
 * those up to the end day in the given usage mode, and numbers them. The fixture adds its own
 * certificates with measurements and factory data to the demo database and opens the three tables
 * with their indexes set. Each test calls Select before Build. The last test prints the rows
 * through TfrmElsoPrint and reads the PDF text back.
 */
#include <gtest/gtest.h>

#include <QPrinter>

#include "ElsoRowBuilder.h"
#include "PdfText.h"
#include "QtApp.h"
#include "TerravDb.h"
#include "TfrmElsoPrint.h"
#include "TqlVUtil.h"

namespace {

using terravtest::Id;
using terravtest::TerravDb;

// The expected values list the cells as petrol, gas, factory, regulatory. A base writes "value/"
// and a raised value is appended after it. A missing optional leaves that cell as it was.
TEST(ElsoCoValues, CellsCombineBaseAndRaisedValues) {
  const std::optional<std::string> none;
  const struct {
    const char* name;
    std::function<void(ElsoCoValues&)> measure;
    ElsoCoValues expected;
  } cases[] = {
      {"both petrol",
       [](ElsoCoValues& co) {
         // The false flag puts both readings in the petrol cell: base 1.5 gives "1.5/", and raised
         // 0.3 then gives "1.5/0.3". The factory cell likewise becomes "1.4/0.2".
         co.AddBase(false, "1.5", std::string("1.4"), std::string("3.5"));
         co.AddRaised(false, "0.3", std::string("0.2"), std::string("0.5"));
       },
       {"1.5/0.3", "", "1.4/0.2", "3.5/0.5"}},
      {"base only",
       [&](ElsoCoValues& co) { co.AddBase(true, "2.0", none, std::string("4.5")); },
       {"", "2.0/", "", "4.5/"}},
      {"raised only",
       [&](ElsoCoValues& co) { co.AddRaised(true, "0.8", std::string("0.7"), none); },
       {"", "0.8", "0.7", ""}},
      {"the last base wins, raised values follow without a separator",
       [&](ElsoCoValues& co) {
         // The second base replaces the first, so petrol is "1.2/". Its factory value is missing,
         // so the first base's "1/" stays.
         co.AddBase(false, "1.0", std::string("1"), none);
         co.AddBase(false, "1.2", none, none);
         // Raised values are appended one after another: "1.2/" + "0.1" + "0.2" gives
         // "1.2/0.10.2".
         co.AddRaised(false, "0.1", none, none);
         co.AddRaised(false, "0.2", none, none);
       },
       {"1.2/0.10.2", "", "1/", ""}},
      {"petrol and gas side by side",
       [&](ElsoCoValues& co) {
         co.AddBase(false, "1.1", none, none);
         co.AddBase(true, "2.2", none, none);
         co.AddRaised(true, "0.4", none, none);
       },
       {"1.1/", "2.2/0.4", "", ""}},
  };
  for (const auto& c : cases) {
    ElsoCoValues co;
    c.measure(co);
    EXPECT_EQ(co.petrol, c.expected.petrol) << c.name;
    EXPECT_EQ(co.gas, c.expected.gas) << c.name;
    EXPECT_EQ(co.factory, c.expected.factory) << c.name;
    EXPECT_EQ(co.regulatory, c.expected.regulatory) << c.name;
  }
}

// Certificates far from the demo's dates, in usage modes of their own, so that the demo's data
// never mixes in: March 2090, modes 98 and 99.
const std::string kRowsModeA = Id(99);
// Both modes are added to szolg_hasz in SetUp, so only the certificates added here carry them.
const std::string kRowsModeB = Id(98);
const QDate kBegin(2090, 3, 1);
const QDate kEnd(2090, 3, 31);

class ElsoRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open();
    db_.Add("ZKKNAPLO", "szolg_hasz", {{"szh_id", kRowsModeA}, {"szh_nev", "Teszt A"}});
    db_.Add("ZKKNAPLO", "szolg_hasz", {{"szh_id", kRowsModeB}, {"szh_nev", "Teszt B"}});
    // On the begin day: base and raised on petrol, both with factory data.
    db_.AddCertificate(900001, 20900301, kRowsModeA, "AAA-001");
    // The two flags 1, 0 mark a measurement that succeeded on petrol. Here 488 (0, 1) failed, and
    // 489 (1, 1) succeeded on gas.
    db_.AddMeasurement(910001, 900001, kMtipBase, 1, 0, "1.5");
    db_.AddFactory(920001, 910001, kAdfFactory, "1.4");
    db_.AddFactory(920002, 910001, kAdfRegulatory, "3.5");
    db_.AddMeasurement(910002, 900001, kMtipRaised, 1, 0, "0.3");
    db_.AddFactory(920003, 910002, kAdfFactory, "0.2");
    db_.AddFactory(920004, 910002, kAdfRegulatory, "0.5");
    // On the end day: the base measurement failed, the raised one on gas succeeded.
    db_.AddCertificate(900002, 20900331, kRowsModeA, "AAA-002");
    db_.AddMeasurement(910003, 900002, kMtipBase, 0, 1, "9.9");
    db_.AddMeasurement(910004, 900002, kMtipRaised, 1, 1, "0.8");
    // A day after the interval, another certificate type, another mode.
    db_.AddCertificate(900003, 20900401, kRowsModeA, "AAA-003");
    // Certificate type Id(2) is left out even though the day and mode match; the PDF test checks
    // that AAA-004 is absent.
    db_.AddCertificate(900004, 20900315, kRowsModeA, "AAA-004", Id(2));
    db_.AddCertificate(900005, 20900310, kRowsModeB, "BBB-005");
    // Before the interval: not even selected.
    db_.AddCertificate(900006, 20900228, kRowsModeA, "AAA-006");

    desc_ = db_.Registry()["zkknaplo"];
    cert_ = std::make_unique<TqlTable>(&desc_, "tanusitvany");
    meas_ = std::make_unique<TqlTable>(&desc_, "meresi_eredmeny");
    factory_ = std::make_unique<TqlTable>(&desc_, "gyari_adat");
    meas_->SetIndex("tan_mtip");
    factory_->SetIndex("mee_adf");
  }

  // Selects from the begin day as the panel does.
  void Select(const QDate& begin) {
    (*cert_)["tan_kiallitas"] = static_cast<long>(TqlVUtil::DateToInt(begin));
    // The selection has no upper bound. Build drops the certificates after the end day.
    cert_->SelectGe("tan_kiallitas", DbDescription::kStepBeforeFirst);
  }

  std::vector<ElsoRow> Build(const QDate& begin, const QDate& end, const std::string& mode,
                             int* steps = nullptr) {
    ElsoRowBuilder builder(*cert_, *meas_, *factory_);
    // The callback runs once per selected certificate and counts the steps when a counter is
    // given.
    return builder.Build(begin, end, mode, [steps] {
      if (steps) ++*steps;
    });
  }

  TerravDb db_;
  DbDescription desc_;
  std::unique_ptr<TqlTable> cert_, meas_, factory_;
};

TEST_F(ElsoRowsTest, ListsBothEndsOfTheIntervalWithTheirCoValuesAndStepsForEveryCertificate) {
  Select(kBegin);
  int steps = 0;
  const std::vector<ElsoRow> rows = Build(kBegin, kEnd, kRowsModeA, &steps);
  // Five certificates are selected from March 1 on, because AAA-006 falls before it. Each one is a
  // step, including the three not listed: AAA-003 after the end, AAA-004 of another type and
  // BBB-005 of another mode.
  EXPECT_EQ(steps, cert_->Size());
  EXPECT_EQ(steps, 5);  // the certificates from the begin day on, listed or not
  ASSERT_EQ(rows.size(), 2u);

  // Numbers start at 1 and count only the rows listed.
  EXPECT_EQ(rows[0].num, 1);
  EXPECT_EQ(rows[0].rendszam, "AAA-001");
  EXPECT_EQ(rows[0].gyartmany, "Skoda");
  EXPECT_EQ(rows[0].kivitel, "Octavia 1.6");
  EXPECT_EQ(rows[0].gyartEv, "2001");
  EXPECT_EQ(rows[0].forgHelyEv, "2001");
  EXPECT_EQ(rows[0].alvazszam, "TMB900001");
  EXPECT_EQ(rows[0].motorkod, "AEE");
  EXPECT_EQ(rows[0].mertBenzin, "1.5/0.3");
  EXPECT_EQ(rows[0].mertGaz, "");
  EXPECT_EQ(rows[0].gyariAdat, "1.4/0.2");
  EXPECT_EQ(rows[0].rendeletiErtek, "3.5/0.5");

  EXPECT_EQ(rows[1].num, 2);
  EXPECT_EQ(rows[1].rendszam, "AAA-002");
  // The failed base reading of 9.9 adds nothing. The raised gas reading alone has no slash, and it
  // has no factory data.
  EXPECT_EQ(rows[1].mertBenzin, "");
  EXPECT_EQ(rows[1].mertGaz, "0.8");
  EXPECT_EQ(rows[1].gyariAdat, "");
}

TEST_F(ElsoRowsTest, EveryModeInTurnReadsEverySelectedCertificate) {
  Select(kBegin);
  const std::vector<ElsoRow> a = Build(kBegin, kEnd, kRowsModeA);
  // This puts the cursor before the first selected certificate again, so the second Build walks
  // the same selection.
  cert_->SetCursorPos(-1);
  const std::vector<ElsoRow> b = Build(kBegin, kEnd, kRowsModeB);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].rendszam, "BBB-005");
  // Numbering starts again at 1 in each Build.
  EXPECT_EQ(b[0].num, 1);
}

TEST_F(ElsoRowsTest, AnIntervalWithoutCertificatesGivesOneNumberedEmptyLine) {
  Select(QDate(2091, 1, 1));
  int steps = 0;
  const std::vector<ElsoRow> rows = Build(QDate(2091, 1, 1), QDate(2091, 2, 1), kRowsModeA, &steps);
  EXPECT_TRUE(rows.empty());
  // An empty selection calls the step callback zero times.
  EXPECT_EQ(steps, 0);
  TfrmElsoPrint form;
  ElsoRowBuilder::FillDataSet(rows, form.cds);
  // With no rows, a single placeholder row is added, numbered 1 with its other fields null.
  form.AddEmptyRowIfNone();
  ASSERT_EQ(form.cds.Count(), 1);
  form.cds.First();
  EXPECT_EQ(form.cds.AsInteger("NUM"), 1);
  EXPECT_TRUE(form.cds.IsNull("RENDSZAM"));
}

TEST_F(ElsoRowsTest, BadDatesInARecordAreReportedByCertificateFieldAndValue) {
  // Day 45 is not a valid date, so converting it fails inside an interval that reaches April.
  db_.AddCertificate(900007, 20900345, kRowsModeA, "BAD-001");
  Select(kBegin);
  try {
    Build(kBegin, QDate(2090, 4, 30), kRowsModeA);
    ADD_FAILURE() << "no error";
  } catch (const KavConvertError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(Id(900007)), std::string::npos) << message;
    EXPECT_NE(message.find("tan_kiallitas"), std::string::npos) << message;
    EXPECT_NE(message.find("20900345"), std::string::npos) << message;
  }
  // Outside the interval the damaged row is skipped.
  Select(kBegin);
  EXPECT_EQ(Build(kBegin, kEnd, kRowsModeA).size(), 2u);
}

TEST_F(ElsoRowsTest, PrintedRegisterReadsBackFromThePdf) {
  // Printing through QPrinter needs the application object.
  kavreport::testing::EnsureApp();
  Select(kBegin);
  const std::vector<ElsoRow> rows = Build(kBegin, kEnd, kRowsModeA);
  TfrmElsoPrint form;
  form.SetInterval(kBegin, kEnd);
  form.SetModeName("Teszt A");
  ElsoRowBuilder::FillDataSet(rows, form.cds);
  form.AddEmptyRowIfNone();
  const QString pdf = kavreport::testing::TestDir() + "/register.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  form.QuickRep1.Print(printer);
  const QString text = kavreport::testing::PdfText(pdf);
  // The mode name set on the form is printed along with the row values.
  for (const char* expected :
       {"AAA-001", "AAA-002", "1.5/0.3", "1.4/0.2", "3.5/0.5", "0.8", "Teszt A", "TMB900001"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                            << text.toStdString();
  }
  // The certificate after the interval and the one of another type must not reach the page.
  EXPECT_FALSE(text.contains("AAA-003"));
  EXPECT_FALSE(text.contains("AAA-004"));
}

}  // namespace
