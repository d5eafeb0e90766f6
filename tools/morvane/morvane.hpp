#pragma once
#include <string>
#include <vector>

#include "keyed_db.hpp"

namespace morvane {

inline constexpr const char* kDefaultQuery = "SELECT panel_id, panel_name, orderid FROM panel;";

// Runs a keying or set-up statement; the error is the engine's message without the statement.
base::Outcome exec_pragma(sqlite3* db, const std::string& sql);

// Row callback of sqlite3_exec: prints name=value pairs joined by " | "; without a values
// array (the engine's empty-result callback) the names with nothing after "=".
int print_row(void* unused, int column_count, char** values, char** names);

// The program's body, over the command-line arguments after the program name.
base::Outcome run_query(const std::vector<std::string>& args);

}  // namespace morvane
