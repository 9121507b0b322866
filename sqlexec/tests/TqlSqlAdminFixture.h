// The program fixture with what the administration and second-process tests add: scripts run by
// other logins, and tables as the kavdb tool dumps them from a process of its own.
#pragma once
#include <string>

#include "TqlSqlProgramFixture.h"

namespace tqlsqltest {

class TqlSqlAdminProgram : public TqlSqlProgram {
 protected:
  // The script run by the login given as "user/password@connection".
  Outcome RunScriptAs(const std::string& login, const std::string& bytes) {
    return TqlSql({login, "@" + Script(bytes)});
  }
  // A table of the service as a second process sees it: "kavdb dump", header and rows.
  std::string Dump(const std::string& tablespace, const std::string& table) {
    const Outcome r =
        RunProgram(root_, "kavdb",
                   {"dump", "--data-dir=" + data_.string(), "--service", "svc", tablespace, table});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }
};

}  // namespace tqlsqltest
