/*
 * Hands the arguments after the program name to run_query through run_console.
 */
#include <string>
#include <vector>

#include "console.hpp"
#include "morvane.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ostrel::run_console([&] { return morvane::run_query(args); });
}
