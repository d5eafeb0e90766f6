/*
 * Turns the generated literals into one vector, built on the first call and shared by reference.
 */
#include "catalogue_statements.hpp"

namespace trellick {

const std::vector<std::string>& catalogue_statements() {
  static const std::vector<std::string> statements = {
#include "catalogue_statements.inc"
  };
  return statements;
}

}  // namespace trellick
