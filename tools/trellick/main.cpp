/*
 * Hands the arguments after the program name to apply_to_known_databases through run_console.
 */
#include <string>
#include <vector>

#include "console.hpp"
#include "trellick.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ostrel::run_console([&] { return trellick::apply_to_known_databases(args); });
}
