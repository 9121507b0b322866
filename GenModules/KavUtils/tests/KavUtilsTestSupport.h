// What several of the foundation library's tests share: the code an operation raises.
#pragma once
#include "KavExcept.h"

namespace kavtest {

// Runs op and returns the code of the system's exception it raised, or 0 when none.
template <class F>
int CodeOf(F op) {
  try {
    op();
  } catch (const KavExceptBase& e) {
    return e.GetCode();
  }
  return 0;
}

}  // namespace kavtest
