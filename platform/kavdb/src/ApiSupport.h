// Shared by the exported functions: the one lock around every call, the conversion of failures to
// codes (no exception leaves the library), and blocks handed to the caller.
#pragma once
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "Handle.h"
#include "Status.h"

namespace kavdb {

std::mutex& ApiMutex();

// Runs fn under the library lock; fn returns 0 or an outcome code, or throws DbFailure.
template <class Fn>
int32_t Guard(Fn&& fn) noexcept {
  try {
    std::lock_guard<std::mutex> lock(ApiMutex());
    // Gone before the lock: the handle of the call is settled still under it.
    struct EndOfCall {
      ~EndOfCall() { HandleRegistry::Instance().EndCall(); }
    } end;
    return fn();
  } catch (const DbFailure& f) {
    return f.code;
  } catch (const std::bad_alloc&) {
    return KAVDB_NO_MEMORY;
  } catch (...) {
    return KAVDB_INTERNAL;
  }
}

// The handle of a call, its kept read snapshot brought up to date (Handle::Refresh) and settled
// when the call ends (Guard).
inline Handle& H(int32_t id) {
  HandleRegistry& registry = HandleRegistry::Instance();
  Handle& h = registry.Get(id);
  registry.Called(id);
  h.Refresh();
  return h;
}

inline void Need(const void* p) {
  if (!p) Fail(KAVDB_BAD_POINTER);
}

// A copy of the bytes in a block of the library (never null, even for no bytes).
inline void* CopyOut(const void* p, size_t n) {
  void* out = std::malloc(n ? n : 1);
  if (!out) Fail(KAVDB_NO_MEMORY);
  if (n) std::memcpy(out, p, n);
  return out;
}

inline void CheckRowLength(const TableDef& t, int32_t length) {
  if (length != t.rowLength) Fail(KAVDB_BAD_RECORD_SIZE);
}

// A text field of a caller's block: up to the first zero or `width` bytes.
inline std::string FixedText(const unsigned char* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace kavdb
