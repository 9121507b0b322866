// A client library that offers only three functions, for the binding tests: every other slot
// must stay empty and name itself when called.
#include <cstdint>

extern "C" {

__attribute__((visibility("default"))) int32_t FreePtr(void*) { return 0; }

__attribute__((visibility("default"))) int32_t CreateDbHandler(int32_t* handle) {
  *handle = 77;
  return 0;
}

__attribute__((visibility("default"))) int32_t FreeDbHandler(int32_t) { return 0; }
}
