// What the database client's tests share to look at a raised error: its code, arguments and
// position.
#pragma once
#include "DbDescError.h"

namespace dbtest {

// The code of the DbDescError that f raises (-1 when none), with its arguments and position.
template <class F>
int CodeOf(F&& f, StringVector* args = nullptr, KavErrPos* pos = nullptr) {
  try {
    f();
  } catch (const DbDescError& e) {
    if (args) *args = e.GetArgs();
    if (pos) *pos = e.GetPos();
    return e.GetCode();
  }
  return -1;
}

}  // namespace dbtest
