// The one exception of the report layer: a misuse of a report or its row store (unknown field, a
// text that is no value of its field's type, a band that cannot fit a page, a printer that cannot
// start). It is not of the system's own family, like the errors of the components it replaces;
// the program's handlers show it in the plain error box. Messages are code page 1250.
#pragma once
#include <stdexcept>
#include <string>

namespace kavreport {

class ReportError : public std::runtime_error {
 public:
  explicit ReportError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kavreport
