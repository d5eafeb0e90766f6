#include "diagnostics.hpp"

#include <cstdio>

namespace shell::pdf {

void diagnostic(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);  // one locked call per line
  std::fflush(stdout);
}

}  // namespace shell::pdf
