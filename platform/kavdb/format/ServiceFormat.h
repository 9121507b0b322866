// The mark a service file carries in its catalogue table kav_meta (the row whose key is
// 'format'): the engine writes it when it makes a service and opens only a file that holds it;
// `kavdb check` looks for it. Constants only.
#pragma once

namespace kavdb {

constexpr const char* kServiceFormat = "kavdb-1";

}  // namespace kavdb
