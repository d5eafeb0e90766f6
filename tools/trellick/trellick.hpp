#pragma once
#include <string>
#include <vector>

#include "keyed_db.hpp"

namespace trellick {

// Runs one statement text; the error names the statement: "Error executing [<sql>]: <message>".
base::Outcome exec_statement(sqlite3* db, const std::string& sql);

// Applies the catalogue statements to one existing database file, all of them or, on a failure, none.
base::Outcome apply_new_panels(const std::string& path, const std::string& passphrase);

// The program's body: the primary database (first argument, else the current user's database), then up
// to two extra databases, each only where something exists at its path.
base::Outcome apply_to_known_databases(const std::vector<std::string>& args);

}  // namespace trellick
