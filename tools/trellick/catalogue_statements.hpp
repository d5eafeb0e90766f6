#pragma once
#include <string>
#include <vector>

namespace trellick {

// The catalogue statements, in the order they run, generated at build time from the catalogue
// definition that the desktop program's catalogue steps share.
const std::vector<std::string>& catalogue_statements();

}  // namespace trellick
