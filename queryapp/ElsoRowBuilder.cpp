/*
 * Builds the register report rows by scanning the certificate selection once. Each certificate in
 * the date range, of the register type and of the requested mode, becomes a numbered row. Its CO
 * texts come from two indexed selects on the measurements plus a factory-data lookup per
 * measurement. The vector form of Build collects what the sink form emits, and FillDataSet and
 * AppendRow copy rows into the report's fields. The three tables are shared cursors, so
 * ReadCoValues and FactoryValue reposition them on every call.
 */
#include "ElsoRowBuilder.h"

#include <cstdio>

#include "Cp1250.h"
#include "KavDataSet.h"
#include "TqlTable.h"
#include "TqlVUtil.h"

std::string IdText(long n) {
  char text[32];
  // Zero-pads to 23 characters: 42 gives 21 zeros followed by "42". A negative number gets its
  // sign first, within the same width.
  std::snprintf(text, sizeof text, "%023ld", n);
  return text;
}

namespace {

// Blank, or an optional sign and decimal digits: what the integer report field takes.
bool IsWholeNumberOrBlank(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return true;
  size_t last = text.find_last_not_of(' ');
  // Leading and trailing spaces are ignored, but an inner space fails. " 12 " passes, "1 2" fails,
  // and a lone "-" fails at the next check because nothing follows the sign.
  size_t i = first;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i > last) return false;
  for (; i <= last; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

[[noreturn]] void BadValue(const std::string& certificateId, const char* what, const char* field,
                           const std::string& value) {
  throw KavConvertError(kav::Utf8ToCp1250("Hibás adat a(z) ") + certificateId +
                        kav::Utf8ToCp1250(" azonosítójú tanúsítványban: ") +
                        kav::Utf8ToCp1250(what) + " (" + field + ") = \"" + value + "\"");
}

}  // namespace

void ElsoCoValues::AddBase(bool onGas, const std::string& measured,
                           const std::optional<std::string>& factoryValue,
                           const std::optional<std::string>& regulatoryValue) {
  (onGas ? gas : petrol) = measured + "/";
  if (factoryValue) factory = *factoryValue + "/";
  if (regulatoryValue) regulatory = *regulatoryValue + "/";
}

void ElsoCoValues::AddRaised(bool onGas, const std::string& measured,
                             const std::optional<std::string>& factoryValue,
                             const std::optional<std::string>& regulatoryValue) {
  (onGas ? gas : petrol) += measured;
  if (factoryValue) factory += *factoryValue;
  if (regulatoryValue) regulatory += *regulatoryValue;
}

ElsoRowBuilder::ElsoRowBuilder(TqlTable& certificates, TqlTable& measurements,
                               TqlTable& factoryData)
    : cert_(certificates), meas_(measurements), factory_(factoryData) {}

std::vector<ElsoRow> ElsoRowBuilder::Build(const QDate& begin, const QDate& end,
                                           const std::string& modeId,
                                           const std::function<void()>& step) {
  std::vector<ElsoRow> rows;
  Build(begin, end, modeId, step, [&rows](const ElsoRow& row) { rows.push_back(row); });
  return rows;
}

void ElsoRowBuilder::Build(const QDate& begin, const QDate& end, const std::string& modeId,
                           const std::function<void()>& step,
                           const std::function<void(const ElsoRow&)>& sink) {
  // Counts listed rows only, so numbering has no gaps for skipped certificates.
  int32_t num = 1;
  // yyyymmdd numbers order as the days they name, so a row outside the interval is skipped
  // without being converted: a damaged date there does not stop the query.
  const int32_t first = TqlVUtil::DateToInt(begin);
  const int32_t last = TqlVUtil::DateToInt(end);
  while (cert_.Fetch()) {
    const int32_t issued = static_cast<int>(cert_["tan_kiallitas"]);
    bool listed = false;
    if (issued >= first && issued <= last) {
      try {
        // This call only validates and its result is unused. A date such as 20230231 passes the
        // range test but names no day, so it raises.
        TqlVUtil::IntToDate(issued);
      } catch (const KavConvertError&) {
        BadValue(cert_["tan_id"], "kiállítás dátuma", "tan_kiallitas", std::to_string(issued));
      }
      // Both the certificate type and the usage mode must match. Any other certificate in range is
      // fetched but not listed.
      listed = static_cast<std::string>(cert_["igt_id"]) == kIgtRegister &&
               static_cast<std::string>(cert_["szh_id"]) == modeId;
    }
    if (listed) {
      ElsoRow row;
      row.num = num;
      row.rendszam = static_cast<std::string>(cert_["tan_rendszam"]);
      row.gyartmany = static_cast<std::string>(cert_["tan_gyartmany"]);
      row.kivitel = static_cast<std::string>(cert_["tan_tipuskivitel"]);
      row.gyartEv = static_cast<std::string>(cert_["tan_gyartasi_ev"]);
      const std::string forgalomba = cert_["tan_forgalomba"];
      // A value shorter than four characters is taken whole, and an empty one passes the check as
      // blank.
      row.forgHelyEv = forgalomba.substr(0, 4);
      if (!IsWholeNumberOrBlank(row.forgHelyEv)) {
        BadValue(cert_["tan_id"], "forgalomba helyezés", "tan_forgalomba", forgalomba);
      }
      row.alvazszam = static_cast<std::string>(cert_["tan_alvazszam"]);
      row.motorkod = static_cast<std::string>(cert_["tan_motorkod"]);
      const ElsoCoValues co = ReadCoValues(cert_["tan_id"]);
      row.gyariAdat = co.factory;
      row.rendeletiErtek = co.regulatory;
      row.mertBenzin = co.petrol;
      row.mertGaz = co.gas;
      sink(row);
      ++num;
    }
    // Runs for every fetched certificate, listed or not, so progress follows fetches rather than
    // rows.
    if (step) step();
  }
}

ElsoCoValues ElsoRowBuilder::ReadCoValues(const std::string& certificateId) {
  ElsoCoValues co;
  // Base comes first, so AddBase's assignments precede AddRaised's appends and each cell reads
  // base, "/", raised.
  for (const bool base : {true, false}) {
    meas_["tan_id"] = certificateId;
    meas_["mtip_id"] = base ? kMtipBase : kMtipRaised;
    // If no measurement of this kind exists, that idle pass adds nothing to any cell.
    if (!meas_.Select("tan_mtip", DbDescription::kStepBeforeFirst)) continue;
    while (meas_.Fetch()) {
      // Only measurements marked successful with the value 1 contribute; any other value is
      // skipped.
      if (static_cast<int>(meas_["mee_sikeres"]) != 1) continue;
      const bool onGas = static_cast<int>(meas_["mee_gaz"]) != 0;
      const std::string measured = meas_["mee_eredmeny"];
      const std::string measurementId = meas_["mee_id"];
      // Both kinds are looked up for every successful measurement. On the base pass, the last
      // measurement with a value found decides that text.
      const std::optional<std::string> factory = FactoryValue(measurementId, kAdfFactory);
      const std::optional<std::string> regulatory = FactoryValue(measurementId, kAdfRegulatory);
      if (base) {
        co.AddBase(onGas, measured, factory, regulatory);
      } else {
        co.AddRaised(onGas, measured, factory, regulatory);
      }
    }
  }
  return co;
}

std::optional<std::string> ElsoRowBuilder::FactoryValue(const std::string& measurementId,
                                                        const char* kind) {
  factory_["mee_id"] = measurementId;
  factory_["adf_id"] = kind;
  // The key is mee_id with adf_id. No row gives nullopt, which is distinct from a stored empty
  // value, and the caller then leaves that text untouched.
  if (!factory_.Find(DbDescription::kStepBeforeFirst)) return std::nullopt;
  return static_cast<std::string>(factory_["gya_ertek"]);
}

void ElsoRowBuilder::FillDataSet(const std::vector<ElsoRow>& rows, kavreport::KavDataSet& cds) {
  // Rows are appended in vector order, one report record each.
  for (const ElsoRow& row : rows) AppendRow(row, cds);
}

void ElsoRowBuilder::AppendRow(const ElsoRow& row, kavreport::KavDataSet& cds) {
  cds.Append();
  cds.SetInteger("NUM", row.num);
  cds.SetText("RENDSZAM", row.rendszam);
  cds.SetText("GYARTMANY", row.gyartmany);
  cds.SetText("KIVITEL", row.kivitel);
  cds.SetText("GYART_EV", row.gyartEv);
  cds.SetText("FORG_HELY_EV", row.forgHelyEv);
  cds.SetText("ALVAZSZAM", row.alvazszam);
  cds.SetText("MOTORKOD", row.motorkod);
  cds.SetText("GYARI_ADAT", row.gyariAdat);
  cds.SetText("RENDELETI_ERTEK", row.rendeletiErtek);
  cds.SetText("MERT_BENZIN", row.mertBenzin);
  cds.SetText("MERT_GAZ", row.mertGaz);
}
