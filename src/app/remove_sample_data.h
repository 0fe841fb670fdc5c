#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "store/store.h"

namespace crustora::app {

inline constexpr std::string_view kConfirmText = "Remove Sample Data from Crustora ?";
inline constexpr std::string_view kConfirmTitle = "Delete Data Directory?";
inline constexpr std::uint32_t kConfirmStyle =
    platform::kMbYesNo | platform::kMbIconQuestion | platform::kMbDefButton2;  // 292
inline constexpr std::string_view kNotSampleTitle = "Error!";
inline constexpr std::uint32_t kNotSampleStyle = platform::kMbIconHand;  // 16
inline constexpr std::string_view kDoneText = "Sample Data Removed!";
inline constexpr std::uint32_t kDoneStyle = platform::kMbOk;  // 0, empty title

// "Data in <DataFolder> is NOT Sample Data!", the folder with its trailing
// separator.
std::string NotSampleText(std::string_view data_folder);

// Removes the sample database from DataFolder after the user confirms it:
// the six data files, then the configuration file. A database whose serial is
// not the sample's is refused and left alone. ResolveFolders must have run.
void RemoveSampleData(platform::MessageBoxes& boxes, store::Store& store);

}  // namespace crustora::app
