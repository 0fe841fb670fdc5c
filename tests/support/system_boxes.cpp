#include "support/system_boxes.h"

#include <algorithm>
#include <string>

namespace crustora::test {

bool IsStoreFileName(std::string_view name) {
  return name == kConfigName ||
         std::find(kDataFileNames.begin(), kDataFileNames.end(), name) != kDataFileNames.end();
}

bool IsNewConfigName(std::string_view name) {
  // Spelled as a run makes it: any other spelling is the shop's file.
  constexpr std::string_view kPrefix = "Crustora.CFG.new";
  if (name.size() != kPrefix.size() + 2 || !name.starts_with(kPrefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kPrefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

KnownBox RecogniseBox(std::string_view text, std::string_view title, std::uint32_t style,
                      std::string_view data_folder) {
  const auto is = [&](std::string_view t, std::string_view c, std::uint32_t s) {
    return text == t && title == c && style == s;
  };
  if (is("Crustora Configuration File Error!", "Cannot Continue!", 16)) {
    return {BoxKind::kLengthError};
  }
  if (is("UNABLE TO CONTINUE:  File Serial\r\n"
         "numbers are different!  Please\r\n"
         "restore the database from your\r\n"
         "most recent backup or contact\r\n"
         "Tech Support for assistance!",
         "Critical ERROR!", 16)) {
    return {BoxKind::kSerialError};
  }
  if (is("Error Creating File!  Check Drive Space\r\nor Network rights for this workstation!",
         "File Creation ERROR!", 16)) {
    return {BoxKind::kCreationError};
  }
  for (std::size_t i = 0; i < kDataFileNames.size(); ++i) {
    if (is("Delete File: " + std::string(kDataFileNames[i]), "Confirm", 36)) {
      return {BoxKind::kConfirmFile, i};
    }
  }
  if (is("Cannot Continue!", "WARNING!", 16) || is("Cannot Continue!", "WARNING", 16)) {
    return {BoxKind::kRefusal};
  }
  if (is("Data in " + std::string(data_folder) + " is NOT Sample Data!", "Error!", 16)) {
    return {BoxKind::kNotSample};
  }
  if (is("Remove Sample Data from Crustora ?", "Delete Data Directory?", 292)) {
    return {BoxKind::kRemoveConfirm};
  }
  if (is("Sample Data Removed!", "", 0)) return {BoxKind::kDone};
  if (is("Data in " + std::string(data_folder) +
             " is in use by another run of RemoveSampleData!\r\n"
             "Nothing was changed.  Start it again when the\r\n"
             "other run has ended.",
         "Data In Use!", 16)) {
    return {BoxKind::kInUse};
  }
  return {};
}

}  // namespace crustora::test
