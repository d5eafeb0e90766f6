#pragma once
#include <functional>
#include <string>

#include "keyed_db.hpp"

namespace ostrel {

// The message in double quotes: quote and backslash escaped, \n \r \t, other
// non-printable characters as \u{hex}.
std::string quote_escaped(const std::string& message);

// Runs a console program's body and turns its outcome into the exit code:
// an error is written as `Error: "<escaped>"` on standard error and gives 1.
// A setting or other exception is reported the same way.
int run_console(const std::function<base::Outcome()>& body);

}  // namespace ostrel
