// The rows of the green-card query: the clients whose green card expires in an interval (both
// days included), read from the certificates of "zkknaplo" in ascending expiry; the own company
// from "zkkalap"; and the rows a letter merge takes. Plain code over table objects, without
// widgets; the green-card panel calls it. One thread; the tables must outlive the builder.
#pragma once
#include <QDate>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TqlTable;

namespace kavreport {
class KavDataSet;
}

// The partner type of the own company (an id text, see IdText in ElsoRowBuilder.h).
inline constexpr char kPatOwnCompany[] = "00000000000000000000002";

// One certificate of the result; texts are code page 1250 as the database holds them.
struct MasodikCustomer {
  std::string tanId;
  std::string plate;  // split: letters, "-", the rest from the first digit on
  std::string name;
  std::string postal;
  std::string city;
  std::string street;  // street and house number
  std::string expiry;  // the expiry date in the short date form
};

// By client name in byte order (unsigned, a shorter prefix first); clients of one name stay in
// the order found.
using MasodikCustomers = std::multimap<std::string, MasodikCustomer>;

// The own company as the database gives it; the panel's edits start from it.
struct MasodikCompany {
  bool hasName = false;     // a partner of the own company's type, not deleted, was found
  bool hasAddress = false;  // and its address too
  std::string name, postal, city, street, number;
};

// The company data the letters carry: what the user has in the panel's edits.
struct MasodikCompanyText {
  std::string name, postal, city, street, number;
};

// "ABC123" gives "ABC-123": the text before the first decimal digit, "-", the rest. Without a
// digit "-" goes at the end, before a leading digit at the front; a "-" already there is kept.
std::string SplitPlate(const std::string& plate);

class MasodikRowBuilder {
 public:
  // The certificates table ("tanusitvany") of a copy of "zkknaplo".
  explicit MasodikRowBuilder(TqlTable& certificates);

  // Selects the certificates expiring from `begin` on, in ascending expiry, hands the number
  // selected to `selected`, and inserts each one expiring up to `end` into `out` (which is
  // emptied first) until the first that expires later; `step` runs after each insert. What was
  // inserted before an error stays. An expiry within the interval that names no day raises
  // KavConvertError naming the certificate; library errors pass through as KavExceptBase.
  void Build(const QDate& begin, const QDate& end, MasodikCustomers& out,
             const std::function<void(int)>& selected, const std::function<void()>& step);

  // The own company: the first partner not deleted whose type is kPatOwnCompany, and its
  // address from "cimek" (index "cim_id"). Library errors pass through.
  static MasodikCompany LoadOwnCompany(TqlTable& partner, TqlTable& addresses);

  // The merge field names, in the order of a merge row's values.
  static const std::vector<std::string>& FieldNames();
  // The fields the letters' row picker shows.
  static const std::vector<std::string>& PickerColumns();
  // One row per customer, in the customers' order, values in FieldNames order; the company's
  // street and number go into one value, joined by a blank.
  static std::vector<std::vector<std::string>> MergeRows(const MasodikCustomers& customers,
                                                         const MasodikCompanyText& company);
  // Appends one row per customer to the list report's store (NEV, CIM, RENDSZAM, DATUM).
  static void FillDataSet(const MasodikCustomers& customers, kavreport::KavDataSet& cds);

 private:
  TqlTable& cert_;
};
