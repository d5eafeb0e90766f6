#pragma once
// The page's road to its database, as both transports must answer it: load, the
// keying block, SELECT 1, a row written and read back, close. Each step is one call
// and the answer the page must get.
#include <filesystem>
#include <string>
#include <vector>

#include "bridge.hpp"
#include "keyed_db.hpp"
#include "test_support.hpp"

namespace road {

struct Step {
  std::string command;
  fw::Json args;
  fw::Json answer;  // {"ok": true, "value": ...}
};

// The database the road runs on: ostrel.db in the application-data folder below
// data_home, keyed with the test passphrase, with one empty table.
inline std::string make_database(const std::filesystem::path& data_home) {
  auto path = data_home / "com.ostrel.quarvel" / "ostrel.db";
  std::filesystem::create_directories(path.parent_path());
  testsupport::make_encrypted_db(path, "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, s TEXT, n INTEGER);");
  return "sqlite:" + path.string();
}

inline std::vector<Step> steps(const std::string& db) {
  using fw::Json;
  // The handle of the service's first load: every later call names it.
  const std::string handle = db + "#1";
  auto ok = [](Json v) { return Json{{"ok", true}, {"value", std::move(v)}}; };
  auto exec = [&](const std::string& q, Json values, Json answer) {
    return Step{"plugin:sql|execute", {{"db", handle}, {"query", q}, {"values", values}}, ok(answer)};
  };
  auto select = [&](const std::string& q, Json values, Json answer) {
    return Step{"plugin:sql|select", {{"db", handle}, {"query", q}, {"values", values}}, ok(answer)};
  };
  return {
      {"plugin:sql|load", {{"db", db}}, ok(handle)},
      {"get_db_key", Json::object(), ok(testsupport::kTestPassphrase)},
      exec(base::key_statement(testsupport::kTestPassphrase), Json::array(), Json::array({0, 0})),
      exec("PRAGMA cipher_compatibility = 3;", Json::array(), Json::array({0, 0})),
      exec("PRAGMA busy_timeout = 5000;", Json::array(), Json::array({0, 0})),
      exec("PRAGMA journal_mode = WAL;", Json::array(), Json::array({0, 0})),
      select("SELECT 1", Json::array(), Json::parse(R"([{"columns":["1"]},[1]])")),
      exec("INSERT INTO t(s, n) VALUES (?, ?)", Json::array({"row", 10}), Json::array({1, 1})),
      // The bound 10 is a float: the division does not truncate.
      select("SELECT id, s, n, ? / 100 AS f FROM t", Json::array({10}),
             Json::parse(R"([{"columns":["id","s","n","f"]},[1,"row",10,0.1]])")),
      {"plugin:sql|close", {{"db", handle}}, ok(true)},
  };
}

}  // namespace road
