#include <gtest/gtest.h>

#include "pdf_test_support.hpp"

int main(int argc, char** argv) {
  pdftest::process_tmp_dir();  // before GLib reads TMPDIR
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
