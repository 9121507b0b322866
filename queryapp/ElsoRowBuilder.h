// The rows of the register report: from the certificates of "zkknaplo" issued in an interval
// (both days included), of certificate type 1 and one usage mode, each vehicle's data and its CO
// values for base and raised idle (factory value, regulatory limit, measured on petrol and on
// gas). Plain code over table objects, without widgets; the register panel calls it and steps its
// progress bar through the callback. One thread; the tables must outlive the builder.
#pragma once
#include <QDate>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TqlTable;

namespace kavreport {
class KavDataSet;
}

// The id text of a number as the inspection database keeps ids: 23 digits, zero-padded
// ("00000000000000000000001" for 1).
std::string IdText(long n);

// The ids the register compares with.
inline constexpr char kIgtRegister[] = "00000000000000000000001";    // certificate type listed
inline constexpr char kMtipBase[] = "00000000000000000000005";       // base idle measurement
inline constexpr char kMtipRaised[] = "00000000000000000000008";     // raised idle measurement
inline constexpr char kAdfFactory[] = "00000000000000000000001";     // factory CO value
inline constexpr char kAdfRegulatory[] = "00000000000000000000002";  // regulatory CO limit

// One report row; texts are code page 1250 as the database holds them.
struct ElsoRow {
  int32_t num = 0;
  std::string rendszam, gyartmany, kivitel, gyartEv;
  std::string forgHelyEv;  // the first four characters of tan_forgalomba, a whole number or blank
  std::string alvazszam, motorkod;
  std::string gyariAdat, rendeletiErtek, mertBenzin, mertGaz;
};

// The CO texts of one vehicle as its successful measurements are read. A cell ends up holding
// the base value, "/" and the raised value when both succeeded, the base value and "/" when only
// the base one did, and the raised value alone when only the raised one did.
struct ElsoCoValues {
  std::string petrol, gas, factory, regulatory;

  // A successful base-idle measurement: the measured text and "/" replace the petrol (gas)
  // text; a factory value or limit found replaces its text, followed by "/".
  void AddBase(bool onGas, const std::string& measured,
               const std::optional<std::string>& factoryValue,
               const std::optional<std::string>& regulatoryValue);
  // A successful raised-idle measurement: each text found is appended, with nothing between.
  void AddRaised(bool onGas, const std::string& measured,
                 const std::optional<std::string>& factoryValue,
                 const std::optional<std::string>& regulatoryValue);
};

class ElsoRowBuilder {
 public:
  // Tables on one copy of "zkknaplo": the certificates ("tanusitvany", its selection made), the
  // measurements ("meresi_eredmeny", index "tan_mtip") and the factory data ("gyari_adat", index
  // "mee_adf").
  ElsoRowBuilder(TqlTable& certificates, TqlTable& measurements, TqlTable& factoryData);

  // Fetches the certificates from the selection's position to its end and returns a row for
  // each one issued from `begin` to `end` (both included) with type kIgtRegister and usage mode
  // `modeId`, numbered from 1. `step` runs after every fetched certificate, listed or not.
  // An issue date within the interval's yyyymmdd range that names no day, or a listed
  // certificate's year of first registration that is no whole number, raises KavConvertError
  // naming the certificate, the field and the value; library errors pass through as
  // KavExceptBase.
  std::vector<ElsoRow> Build(const QDate& begin, const QDate& end, const std::string& modeId,
                             const std::function<void()>& step);
  // The same, handing each row to `sink` as it is made instead of keeping them.
  void Build(const QDate& begin, const QDate& end, const std::string& modeId,
             const std::function<void()>& step, const std::function<void(const ElsoRow&)>& sink);

  // Appends a row (the rows) to the register report's row store.
  static void AppendRow(const ElsoRow& row, kavreport::KavDataSet& cds);
  static void FillDataSet(const std::vector<ElsoRow>& rows, kavreport::KavDataSet& cds);

 private:
  // The CO texts of the current certificate's measurements.
  ElsoCoValues ReadCoValues(const std::string& certificateId);
  // The factory data of a measurement of one kind; none when there is no such row.
  std::optional<std::string> FactoryValue(const std::string& measurementId, const char* kind);

  TqlTable& cert_;
  TqlTable& meas_;
  TqlTable& factory_;
};
