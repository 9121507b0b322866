// Where the database client reports an error that it handles itself and goes on (a tablespace
// whose version row cannot be read): the standard error report. By default it is the standard
// error box's text sent to the reporter hook (kav::Report) with the caption "Hiba történt!"; the
// console program installs its own printer. Texts are code page 1250. One thread.
#pragma once
#include <string>

#include "KavExcept.h"

using DbErrorReportFn = void (*)(const KavExceptBase& error);

// Replaces the standard error report; null restores the default.
void SetDbErrorReporter(DbErrorReportFn fn);

// Reports the error through the installed report. Never throws.
void DbReportError(const KavExceptBase& error);

// The standard error box's text: the message, a line of dashes, "Kiegészítő információk:", the
// code and the position block "Modul:\t%s\nEljárás:\t%s\nSor:\t%d" (empty without a position),
// cut to 511 bytes.
std::string DbStandardErrorText(const KavExceptBase& error);
