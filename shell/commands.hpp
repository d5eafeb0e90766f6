#pragma once
// The program's own commands: greet, get_db_key, session_secret, createpdf, createpdftemplate,
// get_secure_config, set_secure_config, backup_database {destination} and
// restore_database {source} (the live database file; see database_files.hpp).
#include <string>

#include "bridge.hpp"

namespace shell {

// Takes the call when its name is one of the nine (and answers it, now or from a task);
// false leaves it unanswered for the bridge's "Command <name> not found".
bool dispatch_command(const fw::Invocation& call, const fw::Responder& responder);

// Ends what the commands keep between calls (the PDFs' warm browser); at exit.
void close_commands();

std::string greet(const std::string& name);

// A random text made once per run and held only in this process: the page's sign-in session
// names it, so a session outlives neither the run nor a session file written by hand.
std::string session_secret();

// The database passphrase setting; throws base::SettingError when it is not set.
std::string get_db_key();

// Reads the passphrase once, then removes OSTREL_DB_PASSPHRASE from the environment so
// no child process inherits it. Returns the passphrase, or "" when it is not set (the
// command then answers the setting's error).
std::string take_passphrase();

}  // namespace shell
