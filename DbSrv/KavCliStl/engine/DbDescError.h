// DbDescError: the exception of the database client, and the named codes it carries.
// Codes 2000..2039 are the client's own; 10000..10069 are the client library's status codes (the
// client raises some of them itself where it finds the same condition). Every other code reads
// "Ismeretlen hibakód!". Message texts are code page 1250 bytes.
#pragma once
#include <string>

#include "KavExcept.h"

// The client's own codes.
enum DbClientCode : int {
  kDbErrTablespace = 2000,      // tablespace not available
  kDbErrDataFile = 2001,        // data file not available
  kDbErrTable = 2002,           // table not available
  kDbErrField = 2003,           // field not available
  kDbErrFieldValue = 2004,      // bad field value
  kDbErrDirection = 2005,       // bad direction
  kDbErrFieldOperation = 2006,  // conversion or operation the field type refuses
  kDbErrNoSummable = 2007,
  kDbErrMissingItem = 2008,
  kDbErrNotIndex = 2009,
  kDbErrNotStorable = 2010,
  kDbErrNotInitialised = 2011,
  kDbErrNotAllowed = 2012,
  kDbErrNoMaster = 2013,
  kDbErrWriteCacheNotEmpty = 2014,
  kDbErrBadAlias = 2015,
  kDbErrBadView = 2016,
  kDbErrDuplicateField = 2017,
  kDbErrBadKeyword = 2018,
  kDbErrBadObjectName = 2019,
  kDbErrBadStatementEnd = 2020,
  kDbErrBadCondition = 2021,
  kDbErrBadConditionValue = 2022,
  kDbErrMissingCondition = 2023,
  kDbErrUnknownOperator = 2024,
  kDbErrNoMainTable = 2025,
  kDbErrMissingFrom = 2026,
  kDbErrUnknownToken = 2027,
  kDbErrValueCount = 2028,
  kDbErrNoInsertValues = 2029,
  kDbErrMissingSet = 2030,
  kDbErrValueNotSettable = 2031,
  kDbErrMissingIdentifiedBy = 2032,
  kDbErrArgumentsOnly = 2033,  // empty text: the arguments make the message
  kDbErrBookmarkUnavailable = 2034,
  kDbErrBadBookmarkOperation = 2035,
  kDbErrBookmarkExists = 2036,
  kDbErrCursorUnavailable = 2037,
  kDbErrCursorExists = 2038,
  kDbErrMissingFieldValue = 2039,
  kDbClientFirst = 2000,
  kDbClientLast = 2039,
};

// Client-library status codes that the client names in its logic.
enum DbLibCode : int {
  kDbOk = 0,
  kDbLibLock = 10000,
  kDbLibNotFound = 10002,      // nothing found, no further row, no blob
  kDbLibNoTablespace = 10003,  // the service holds no tablespace of that name
  kDbLibDbClosed = 10004,      // the database is not open on the handle
  kDbLibUniqueExists = 10005,  // record locked or unique id exists
  kDbLibFileWrite = 10006,
  kDbLibFileRead = 10011,
  kDbLibNoUser = 10014,  // also the client handle that means "no handle"
  kDbLibOutOfMemory = 10016,
  kDbLibAlreadyOpen = 10020,
  kDbLibNoKey = 10021,  // no key given where one is needed
  kDbLibTransactionActive = 10023,
  kDbLibNoUniqueKey = 10028,          // a write by primary key on a table that has none
  kDbLibBadRecordSize = 10036,        // a row block that is not whole rows
  kDbLibFunctionUnavailable = 10038,  // a client-library function is not bound
  kDbLibNoService = 10039,
  kDbLibNameTooLong = 10049,  // a connection's "Server" that its block cannot carry
  kDbLibUnknownCode = 10044,
  kDbLibServerError = 10057,
  kDbLibFirst = 10000,
  kDbLibLast = 10069,
};

// The client handle of a program that has none.
constexpr int kNoDbHandle = kDbLibNoUser;

class DbDescError : public KavExceptBaseArg {
 public:
  DbDescError(int code, const KavErrPos& pos, const StringVector& args);
  DbDescError(const DbDescError&) = default;
  DbDescError& operator=(const DbDescError&) = default;
  ~DbDescError() override = default;

  // The message with the arguments put in. An empty table text (code 2033) stays empty, so the
  // arguments alone make the message.
  const char* what() const noexcept override;
  // False for 0 and for the library codes that callers treat as outcomes; true for every code
  // outside 10000..10069 but 0.
  bool IsError() const override;
  // The code's text from the client or the library table; "Ismeretlen hibakód!" for any other
  // code, 0 included. The own text is not consulted.
  const char* GetMessage() const override;

  // The table text of a code, without arguments (static storage).
  static const char* MessageOf(int code);
};
