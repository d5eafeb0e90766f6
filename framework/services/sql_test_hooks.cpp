// The SQL service's settings as a program runs them. A test build adds a fault switch that
// stands for a crash in the middle of a write: OSTREL_SQL_KILL_AT=N kills the process before
// the Nth statement counted from the first BEGIN, so every step of a writer can be hit exactly.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <string>

#include "services.hpp"

namespace fw::services {

SqlSettings sql_test_settings(SqlSettings settings) {
#ifdef OSTREL_TEST_HOOKS
  const char* text = std::getenv("OSTREL_SQL_KILL_AT");
  long long at = text ? std::atoll(text) : 0;
  if (at > 0) {
    auto counted = std::make_shared<std::atomic<long long>>(0);
    settings.before_statement = [at, counted](const std::string& query) {
      auto first = std::find_if_not(query.begin(), query.end(), [](unsigned char c) { return std::isspace(c); });
      std::string head(first, first + std::min<std::ptrdiff_t>(5, query.end() - first));
      std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
      if (*counted == 0 && head != "BEGIN") return;
      if (++*counted == at) std::raise(SIGKILL);
    };
  }
#endif
  return settings;
}

}  // namespace fw::services
