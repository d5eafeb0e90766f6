/*
 * Pins down which passphrases are accepted, how a named value is read from a settings file, and
 * how environment variables steer the passphrase and the data folders. The environment belongs to
 * the whole process, so the tests set the variables they rely on just before calling the code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "paths.hpp"
#include "settings.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Passphrase, FormIsChecked) {
  struct Case { std::string value; bool valid; };
  // The quote and tab cases are exactly 16 characters long, so only the character itself can get
  // them refused, while the 15 and 17 character cases differ in length alone.
  const std::vector<Case> cases = {
      {"Qv7mT2pLx9rW4kZe", true},
      {"with space ~!@#$", true},
      {"", false},
      {"fifteen-chars-x", false},
      {"seventeen-chars-x", false},
      {"quote'inside-16c", false},
      {"tab\tinside-16chr", false},
      {"ünicode-16-chars", false},
  };
  for (const auto& c : cases) {
    if (c.valid) {
      EXPECT_NO_THROW(base::validate_passphrase(c.value, "X")) << c.value;
    } else {
      try {
        base::validate_passphrase(c.value, "X");
        ADD_FAILURE() << "accepted " << c.value;
      } catch (const base::SettingError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("setting X"), std::string::npos);
        // Searching for an empty string succeeds at position 0, so the check that the message does
        // not reveal the value would fail for the empty case.
        if (!c.value.empty()) {
          EXPECT_EQ(what.find(c.value), std::string::npos);
        }
      }
    }
  }
}

TEST(Settings, ReadsNamedValueIgnoringComments) {
  fs::path file = fs::temp_directory_path() / "ostrel-settings-test.conf";
  // The unnamed stream is destroyed at the end of the statement, which puts the text on disk
  // before the reads below. Only the first equals sign separates name from value, hence "abc=def".
  std::ofstream(file) << "# db_passphrase=commented\n\n  db_passphrase = abc=def  \nother=1\n";
  EXPECT_EQ(base::read_setting(file, "db_passphrase"), "abc=def");
  EXPECT_EQ(base::read_setting(file, "other"), "1");
  EXPECT_EQ(base::read_setting(file, "absent"), std::nullopt);
  EXPECT_EQ(base::read_setting(file.string() + ".missing", "db_passphrase"), std::nullopt);
  fs::remove(file);
}

TEST(Settings, EnvironmentOverridesAndIsValidated) {
  setenv("OSTREL_DB_PASSPHRASE", "Env-Passphrase16", 1);
  EXPECT_EQ(base::db_passphrase(), "Env-Passphrase16");
  setenv("OSTREL_DB_PASSPHRASE", "", 1);
  EXPECT_THROW(base::db_passphrase(), base::SettingError);
  unsetenv("OSTREL_DB_PASSPHRASE");
}

TEST(DataPaths, FollowXdgAndHome) {
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  setenv("XDG_STATE_HOME", "/tmp/xdg-state", 1);
  EXPECT_EQ(base::default_database_path(), "/tmp/xdg-data/com.ostrel.quarvel/ostrel.db");
  EXPECT_EQ(base::app_local_data_dir(), "/tmp/xdg-state/com.ostrel.quarvel");
  // A relative folder must be passed over in favour of the one under HOME, just as an unset
  // variable is.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", "/home/lab", 1);
  EXPECT_EQ(base::app_data_dir(), "/home/lab/.local/share/com.ostrel.quarvel");
  EXPECT_EQ(base::app_local_data_dir(), "/home/lab/.local/state/com.ostrel.quarvel");
}

}  // namespace
