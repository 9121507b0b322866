// Where library code that would have shown a message box sends its message instead. The query
// program installs a message box; the console program prints. Texts are code page 1250.
#pragma once
#include <string>

namespace kav {

using ReportFn = void (*)(const std::string& caption, const std::string& text);

// Replaces the reporter; null restores the default (caption and text to standard error, UTF-8).
void SetReporter(ReportFn fn);

void Report(const std::string& caption, const std::string& text);

}  // namespace kav
