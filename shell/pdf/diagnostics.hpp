#pragma once
#include <string>

namespace shell::pdf {

// One diagnostic line on standard output, written whole even when requests run at once.
void diagnostic(const std::string& line);

}  // namespace shell::pdf
