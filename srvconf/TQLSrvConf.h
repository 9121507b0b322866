// The C interface of libTQLSrvConf.so: 16 functions over the library's one configuration object,
// which is built when the library is loaded (see SrvConf.h). The original exported decorated
// stdcall names ("_ReadSrvParam@8"); here each is exported under its plain name ("ReadSrvParam").
// Strings are zero-terminated code page 1250 bytes. Calls are expected one at a time.
//
// Output buffers carry no length: the caller provides room for the documented maximum, and the
// library never writes more than that, its terminating zero included:
//   a parameter value: 10,000 bytes (9,999 characters and the zero; a longer value is not
//   returned); a server directory: 260 bytes (259 characters and the zero); an error text: 64
//   bytes.
// A null output buffer is left alone. No C++ exception ever leaves these functions.
// The header reads as C as well as C++, so any program can include it.
#pragma once
#include <stdint.h>

#if defined(TQLSRVCONF_BUILD)
#define TQLSRVCONF_VISIBLE __attribute__((visibility("default")))
#else
#define TQLSRVCONF_VISIBLE
#endif
#ifdef __cplusplus
#define TQLSRVCONF_API extern "C" TQLSRVCONF_VISIBLE
#else
#define TQLSRVCONF_API extern TQLSRVCONF_VISIBLE
#endif

// Buffer sizes in bytes, terminating zero included.
enum { kTqlSrvValueBufSize = 10000, kTqlSrvPathBufSize = 260, kTqlSrvErrorBufSize = 64 };

// Result codes of the functions; GetErrorMsg gives the text of each.
enum {
  kTqlSrvOk = 0,
  kTqlSrvNoConfigFile = 1,
  kTqlSrvPathNotFound = 2,  // no server directory (also: no server found)
  kTqlSrvBadFile = 3,
  kTqlSrvBadContent = 4,
  kTqlSrvReadError = 5,
  kTqlSrvWriteError = 6,
  kTqlSrvNoService = 7,
  kTqlSrvNoKey = 8,
  kTqlSrvSeveralServers = 9,
  kTqlSrvUnknown = 10  // also the text of every code outside 0 to 9
};

// A server-level parameter (name lower-cased) into value: 0; 2 in XML mode without a server
// directory; 5 when it is missing, empty, unreadable or too long, or the name is not one the store
// can hold (an XML name in XML mode). value gets an empty text on failure.
TQLSRVCONF_API int32_t ReadSrvParam(const char* name, char* value);
// A parameter of database db (lower-cased); codes as ReadSrvParam. In registry mode a database
// name must be non-empty and hold no backslash.
TQLSRVCONF_API int32_t ReadServiceParam(const char* db, const char* name, char* value);
// Writes a server-level parameter: 0; 2 as above; 6 when it cannot be written (the XML file is
// then left exactly as it was).
TQLSRVCONF_API int32_t WriteSrvParam(const char* name, const char* value);
// Writes a parameter of database db, appending the database's element in XML mode when missing.
TQLSRVCONF_API int32_t WriteServiceParam(const char* db, const char* name, const char* value);
// Searches for the server again: 0 found, 2 none found, 9 several servers.
TQLSRVCONF_API int32_t ScanServer();
// 0 none, 1 "kavsrv" (or the program in the system directory), 2 "kadbsrv" (or the start-up
// entry), 3 both services.
TQLSRVCONF_API int32_t GetServerType();
// The server directory into path (260 bytes): 0.
TQLSRVCONF_API int32_t GetServerPath(char* path);
// Replaces the server directory, type and mode staying: 0; 2 (nothing changed) for a null
// directory or one longer than 259 characters.
TQLSRVCONF_API int32_t SetServerPath(const char* path);
// Cuts the last two components of path in place ("C:\A\B\C" -> "C:\A"; "/" counts as "\"): 0.
TQLSRVCONF_API int32_t RemoveLastDir(char* path);
// Decides the mode when not yet decided: 1 parameters live in "kavsrv.xml", 0 in the registry.
TQLSRVCONF_API int32_t IsXMLConfig();
// Forces the XML file, forces the registry, or decides from the server found again: 0.
TQLSRVCONF_API int32_t ForceXML();
TQLSRVCONF_API int32_t ForceReg();
TQLSRVCONF_API int32_t ForceScan();
// 1 on the older Windows family, 0 on the NT family.
TQLSRVCONF_API int32_t IsWin9x();
// Asks the machine for the family again: 0.
TQLSRVCONF_API int32_t ScanWin9x();
// The text of code into msg (64 bytes); codes outside 0 to 9 give "Ismeretlen hiba!": 0.
TQLSRVCONF_API int32_t GetErrorMsg(int32_t code, char* msg);
