// Test helper: a database made by the real `kavdb` tool in a private directory of the running
// test (registry file and data directory set in this process's environment), a login to it
// without the dialog or through it as a user types it, and helpers that append rows through the
// table objects.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DbDescMap.h"
#include "ElsoRowBuilder.h"
#include "KaConn.h"
#include "ModalDriver.h"
#include "Registry.h"
#include "TqlLoginDialog.h"
#include "TqlTable.h"

namespace terravtest {

inline constexpr char kConnection[] = "VIMORKA";
inline constexpr char kUser[] = "DEMO";
inline constexpr char kPassword[] = "titok";  // the login upper-cases it, as kavdb stores it

using Fields = std::vector<std::pair<std::string, std::string>>;

// A 23-digit zero-padded id, as the inspection database keeps them.
inline std::string Id(long n) { return IdText(n); }

// The private directory of the running test under $KAV_TEST_TMP, emptied.
inline std::filesystem::path TestPath(const char* prefix) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const char* tmp = std::getenv("KAV_TEST_TMP");
  std::filesystem::path dir =
      std::filesystem::path(tmp ? tmp : "/tmp") /
      (std::string(prefix) + "." + info->test_suite_name() + "." + info->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The project's tablespace definitions.
inline std::filesystem::path SchemaDir() {
  const char* source = std::getenv("KAV_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "schema";
}

// Runs the kavdb tool with the arguments (and `input` on its standard input); its output goes to
// a file beside the database.
inline int RunKavdb(const std::filesystem::path& dir, const std::string& args,
                    const std::string& input = "") {
  const char* bin = std::getenv("KAV_BIN_DIR");
  const std::string command = (input.empty() ? "" : "echo " + input + " | ") +
                              std::string(bin ? bin : ".") + "/kavdb " + args + " >> \"" +
                              (dir / "kavdb.log").string() + "\" 2>&1";
  return std::system(command.c_str());
}

// Answers the next modal window, the login dialog, as the demo user types it.
inline void ThenLogIn(ModalDriver& driver) {
  driver.Then([](QWidget* w) {
    auto* d = qobject_cast<TqlLoginDialog*>(w);
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->eUser, "demo");
    QTest::keyClicks(d->ePassword, "titok");
    d->bOk->click();
  });
}

class TerravDb {
 public:
  // `kavdb demo` with that many certificates and the demo user's password, from the project's
  // tablespace definitions or those in `schema`.
  explicit TerravDb(int certificates = 40, const std::filesystem::path& schema = SchemaDir()) {
    Prepare();
    const int rc = RunKavdb(dir_,
                            "demo --schema \"" + schema.string() + "\" --certificates " +
                                std::to_string(certificates) + " --password-stdin",
                            kPassword);
    EXPECT_EQ(rc, 0) << "kavdb demo failed; see " << (dir_ / "kavdb.log");
  }
  // `kavdb create` from the definitions in `schema` (no rows at all), the demo user added and
  // the connection written.
  struct Empty {};
  TerravDb(Empty, const std::filesystem::path& schema) {
    Prepare();
    EXPECT_EQ(RunKavdb(dir_, "create --schema \"" + schema.string() + "\""), 0);
    EXPECT_EQ(RunKavdb(dir_, std::string("adduser --service vimorka ") + kUser, kPassword), 0);
    const std::string key =
        std::string("HKEY_LOCAL_MACHINE\\software\\kadbclients\\") + kConnection;
    kav::Registry reg;
    reg.SetValue(key, "Service", kav::RegValue::Text("vimorka"));
    reg.SetValue(key, "Server", kav::RegValue::Text(""));
  }
  TerravDb(const TerravDb&) = delete;
  TerravDb& operator=(const TerravDb&) = delete;

  // Logs in as the demo user without the dialog and opens every tablespace.
  void Open() {
    ASSERT_TRUE(login_.Login(kConnection, kUser, kPassword, false, ""));
    registry_.SetDbHandler(login_.GetHandle());
    ASSERT_TRUE(registry_.OpenAllTablespaces());
  }

  DbDescMap& Registry() { return registry_; }
  TKaLogin& Login() { return login_; }
  const std::filesystem::path& Dir() const { return dir_; }

  // Appends a row to a table; fields not named stay zero.
  void Add(const std::string& tablespace, const std::string& table, const Fields& fields) {
    TqlTable t(&registry_[tablespace], table);
    t.ClearRecBuffer();
    for (const auto& [field, value] : fields) t[field] = value;
    t.Append();
  }

  // Takes a tablespace off SYSDB's list, so the next login does not open it.
  void Unlist(const std::string& tablespace) {
    TqlTable spaces(&registry_["SYSDB"], "tablespace");
    spaces["name"] = tablespace;
    ASSERT_TRUE(spaces.Find("name", DbDescription::kStepBeforeFirst));
    spaces.Delete(true);
  }

  // A certificate of the register's kind unless told otherwise.
  void AddCertificate(long id, int issued, const std::string& mode, const std::string& plate,
                      const std::string& type = "00000000000000000000001",
                      const std::string& firstRegistration = "20010315") {
    Add("ZKKNAPLO", "tanusitvany",
        {{"tan_id", Id(id)},
         {"igt_id", type},
         {"szh_id", mode},
         {"tan_kiallitas", std::to_string(issued)},
         {"tan_ervenyes", std::to_string(issued)},
         {"tan_rendszam", plate},
         {"tan_gyartmany", "Skoda"},
         {"tan_tipuskivitel", "Octavia 1.6"},
         {"tan_gyartasi_ev", "2001"},
         {"tan_forgalomba", firstRegistration},
         {"tan_alvazszam", "TMB" + std::to_string(id)},
         {"tan_motorkod", "AEE"}});
  }
  void AddMeasurement(long id, long certificate, const char* kind, int success, int gas,
                      const std::string& value) {
    Add("ZKKNAPLO", "meresi_eredmeny",
        {{"mee_id", Id(id)},
         {"tan_id", Id(certificate)},
         {"mtip_id", kind},
         {"mee_sikeres", std::to_string(success)},
         {"mee_gaz", std::to_string(gas)},
         {"mee_eredmeny", value}});
  }
  void AddFactory(long id, long measurement, const char* kind, const std::string& value) {
    Add("ZKKNAPLO", "gyari_adat",
        {{"gya_id", Id(id)}, {"mee_id", Id(measurement)}, {"adf_id", kind}, {"gya_ertek", value}});
  }

 private:
  void Prepare() {
    dir_ = TestPath("terrav");
    setenv("KAV_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
    setenv("KAV_DATA_DIR", (dir_ / "data").c_str(), 1);
  }

  std::filesystem::path dir_;
  TKaLogin login_;
  DbDescMap registry_;
};

}  // namespace terravtest
