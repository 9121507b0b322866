// The demo database's content: generated but realistic inspection records (certificates with
// dates around today, Hungarian clients and addresses, vehicles and plates, base and raised idle
// measurements for petrol and gas with factory and regulatory values), usage modes, the own
// company, the command tree with the demo user's rights, the id counter and a letter template.
// The first few clients and vehicles are fixed ones that the green-card query's first interval
// always shows (see kShowcaseVehicles).
// Deterministic for a given seed and day. One thread.
#pragma once
#include <cstdint>
#include <string>

#include "ServiceTables.h"

namespace kav {

struct DemoOptions {
  int32_t certificates = 3000;
  std::string userName = "DEMO";  // code page 1250
  std::string password;           // code page 1250, not empty
  int32_t today = 0;              // yyyymmdd; 0: the local date
  uint32_t seed = 2002;
};

struct DemoSummary {
  int32_t certificates = 0;
  int32_t measurements = 0;
  int32_t clients = 0;
  int32_t vehicles = 0;
  int32_t userId = -1;
  int32_t expiringSoon = 0;  // green cards expiring in the green-card query's first interval
};

// Fills a service freshly built from the schema definitions, inside the caller's transaction,
// which it commits and begins again every few thousand certificates (the service is complete
// only when the builder renames it into place). Throws DbToolError or RecordError.
DemoSummary FillDemo(ServiceTables& tables, const DemoOptions& options);

// Today's local date as yyyymmdd.
int32_t LocalToday();

}  // namespace kav
