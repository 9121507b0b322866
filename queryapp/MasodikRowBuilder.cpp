/*
 * Reads certificate rows through a TqlTable cursor into a multimap sorted by client name, and
 * loads the own company from the partner and address tables. It then turns the customers into
 * letter-merge rows or list-report rows. Build fills the MasodikCustomers that MergeRows and
 * FillDataSet then consume; only Build uses cert_.
 */
#include "MasodikRowBuilder.h"

#include "Cp1250.h"
#include "KavDataSet.h"
#include "TqlTable.h"
#include "TqlVUtil.h"

std::string SplitPlate(const std::string& plate) {
  // Only ASCII digits count: "ABC123" finds index 3, giving "ABC" + "-" + "123".
  const size_t digit = plate.find_first_of("0123456789");
  if (digit == std::string::npos) return plate + "-";
  return plate.substr(0, digit) + "-" + plate.substr(digit);
}

MasodikRowBuilder::MasodikRowBuilder(TqlTable& certificates) : cert_(certificates) {}

void MasodikRowBuilder::Build(const QDate& begin, const QDate& end, MasodikCustomers& out,
                              const std::function<void(int)>& selected,
                              const std::function<void()>& step) {
  // The loop compares these keys as plain integers.
  const int32_t endKey = TqlVUtil::DateToInt(end);
  const int32_t beginKey = TqlVUtil::DateToInt(begin);
  // SelectGe positions from the first certificate whose expiry key is at least beginKey.
  cert_["tan_ervenyes"] = static_cast<long>(beginKey);
  const bool found = cert_.SelectGe("tan_ervenyes", DbDescription::kStepBeforeFirst);
  // Ascending order is what lets the loop stop at the first expiry past endKey.
  if (found) cert_.OrderBy("tan_ervenyes", false, true);
  // The count covers everything from `begin` on, so it can exceed the number inserted.
  if (selected) selected(found ? cert_.Size() : 0);
  out.clear();
  // `out` is emptied even when nothing is found.
  if (!found) return;
  while (cert_.Fetch()) {
    const int32_t expiry = static_cast<int>(cert_["tan_ervenyes"]);
    if (expiry > endKey) break;  // the rows after it expire later still
    MasodikCustomer c;
    c.tanId = static_cast<std::string>(cert_["tan_id"]);
    c.name = static_cast<std::string>(cert_["tan_uf_nev"]);
    c.postal = static_cast<std::string>(cert_["tan_uf_irszam"]);
    c.city = static_cast<std::string>(cert_["tan_uf_telepul"]);
    c.street = static_cast<std::string>(cert_["tan_uf_kuzterhsz"]);
    c.plate = SplitPlate(cert_["tan_rendszam"]);
    try {
      c.expiry = kavreport::FormatDate(TqlVUtil::IntToDate(expiry));
    } catch (const KavConvertError&) {
      // Rethrows with the certificate id and the raw key. The message is built in cp1250 like the
      // data.
      throw KavConvertError(kav::Utf8ToCp1250("Hibás adat a(z) ") + c.tanId +
                            kav::Utf8ToCp1250(" azonosítójú tanúsítványban: érvényesség "
                                              "(tan_ervenyes) = \"") +
                            std::to_string(expiry) + "\"");
    }
    // A multimap puts an equal key after the ones there: clients of one name keep their order.
    out.emplace(c.name, c);
    if (step) step();
  }
}

MasodikCompany MasodikRowBuilder::LoadOwnCompany(TqlTable& partner, TqlTable& addresses) {
  MasodikCompany company;
  // Selects the partners that are not deleted, then scans them in order for the own company's
  // type.
  partner["par_torolt"] = static_cast<char>(0);  // not deleted
  if (!partner.Select("par_torolt", DbDescription::kStepBeforeFirst)) return company;
  bool found = false;
  while (!found && partner.Fetch())
    found = static_cast<std::string>(partner["pat_id"]) == kPatOwnCompany;
  if (!found) return company;
  // The name is set before the address lookup, so a missing address gives hasName without
  // hasAddress.
  company.hasName = true;
  company.name = static_cast<std::string>(partner["par_nev"]);
  addresses["cim_id"] = static_cast<std::string>(partner["cim_id"]);
  if (!addresses.Find(DbDescription::kStepBeforeFirst)) return company;
  company.hasAddress = true;
  company.postal = static_cast<std::string>(addresses["cim_irszam"]);
  company.city = static_cast<std::string>(addresses["cim_telepules"]);
  company.street = static_cast<std::string>(addresses["cim_kozter"]);
  company.number = static_cast<std::string>(addresses["cim_hazszam"]);
  return company;
}

const std::vector<std::string>& MasodikRowBuilder::FieldNames() {
  // The order matches the values MergeRows puts in each row.
  static const std::vector<std::string> names = {
      "UGYFEL_NEV", "UGYFEL_IRANYITOSZAM", "UGYFEL_VAROS", "UGYFEL_UTCASZAM",
      "RENDSZAM",   "ZK_ERVENYES",         "CEG_NEV",      "CEG_IRANYITOSZAM",
      "CEG_VAROS",  "CEG_UTCASZAM"};
  return names;
}

const std::vector<std::string>& MasodikRowBuilder::PickerColumns() {
  static const std::vector<std::string> names = {"RENDSZAM", "UGYFEL_NEV", "ZK_ERVENYES"};
  return names;
}

std::vector<std::vector<std::string>> MasodikRowBuilder::MergeRows(
    const MasodikCustomers& customers, const MasodikCompanyText& company) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(customers.size());
  for (const auto& [name, c] : customers) {
    // The company's values repeat on every row.
    rows.push_back({c.name, c.postal, c.city, c.street, c.plate, c.expiry, company.name,
                    company.postal, company.city, company.street + " " + company.number});
  }
  return rows;
}

void MasodikRowBuilder::FillDataSet(const MasodikCustomers& customers, kavreport::KavDataSet& cds) {
  for (const auto& [name, c] : customers) {
    cds.Append();
    cds.SetText("NEV", c.name);
    // CIM joins postal code, city and street with single blanks.
    cds.SetText("CIM", c.postal + " " + c.city + " " + c.street);
    cds.SetText("RENDSZAM", c.plate);
    cds.SetText("DATUM", c.expiry);
  }
}
