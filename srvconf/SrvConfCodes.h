// Result codes of the server configuration library in one place: the codes the exported functions
// return (each the index of a text in the error table) and the parameter stores' internal codes.
#pragma once
#include <cstdint>
#include <string>

#include "TQLSrvConf.h"

// Codes of the exported functions, as TQLSrvConf.h names them; the error table has a text for
// each of 0 to 10.
constexpr int32_t kSrvOk = kTqlSrvOk;
constexpr int32_t kSrvNoConfigFile = kTqlSrvNoConfigFile;
constexpr int32_t kSrvPathNotFound = kTqlSrvPathNotFound;
constexpr int32_t kSrvBadFile = kTqlSrvBadFile;
constexpr int32_t kSrvBadContent = kTqlSrvBadContent;
constexpr int32_t kSrvReadError = kTqlSrvReadError;
constexpr int32_t kSrvWriteError = kTqlSrvWriteError;
constexpr int32_t kSrvNoService = kTqlSrvNoService;
constexpr int32_t kSrvNoKey = kTqlSrvNoKey;
constexpr int32_t kSrvSeveralServers = kTqlSrvSeveralServers;
constexpr int32_t kSrvUnknown = kTqlSrvUnknown;

// Internal results of the parameter stores; the exported functions turn any of them into 5 or 6.
constexpr int32_t kStoreOk = 0;
constexpr int32_t kStoreRegError = 10047;    // key or value not readable or not writable
constexpr int32_t kStoreMissing = 10059;     // file, element, attribute or value missing
constexpr int32_t kStoreSaveFailed = 10006;  // the XML file could not be saved

// The longest text of the error table, in bytes without the terminating zero.
constexpr int32_t kSrvMaxErrorTextLen = 63;

// The text of a code, in code page 1250; a code outside 0 to 9 gives the text of 10.
const std::string& SrvErrorText(int32_t code);
