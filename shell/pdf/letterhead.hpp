#pragma once
// The letterhead that createpdftemplate reads for itself: the background image and the
// header and footer heights from the bgimage folder of the application data. Only
// read here; the letterhead page writes these files.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace shell::pdf {

struct Letterhead {
  std::string background_url;  // a data URL, or empty for none
  double header_mm;            // clamped to 0..100
  double footer_mm;
};

// One of the three failures that end a template request; what() is the rejection text.
struct LetterheadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Creates the folder when missing and writes the diagnostic lines. Every other problem
// (no config, broken config, no image) falls back silently to no background, 28 and 20.
Letterhead read_letterhead();  // throws LetterheadError

}  // namespace shell::pdf
