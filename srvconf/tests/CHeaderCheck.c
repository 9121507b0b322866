/* Compiled as C only: a C program must be able to include the library's header. */
#include "TQLSrvConf.h"

int TqlSrvConfHeaderReadsAsC(void) {
  char msg[kTqlSrvErrorBufSize];
  int32_t (*get)(int32_t, char*) = GetErrorMsg;
  return get != 0 && sizeof msg == 64 && kTqlSrvWriteError == 6;
}
