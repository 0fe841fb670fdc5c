#pragma once

// The check every program of the suite runs before its own work: folders,
// configuration, database serials, a new store when there is no usable
// configuration, and the version stamp.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "startup/startup_state.h"
#include "store/store.h"

namespace crustora::startup {

inline constexpr std::string_view kLengthErrorText = "Crustora Configuration File Error!";
inline constexpr std::string_view kLengthErrorTitle = "Cannot Continue!";
inline constexpr std::string_view kSerialErrorText =
    "UNABLE TO CONTINUE:  File Serial\r\n"
    "numbers are different!  Please\r\n"
    "restore the database from your\r\n"
    "most recent backup or contact\r\n"
    "Tech Support for assistance!";
inline constexpr std::string_view kSerialErrorTitle = "Critical ERROR!";

// Another run holds the store: this one changes nothing in it.
inline constexpr std::string_view kInUseTitle = "Data In Use!";

// "Data in <DataFolder> is in use by another run of RemoveSampleData!",
// what it means and what to do, the folder with its trailing separator.
std::string InUseText(std::string_view data_folder);

// Where the extras and customer files keep their copy of the database serial
// (byte offset in record 1).
inline constexpr std::size_t kExtrasSerialOffset = 31;
inline constexpr std::size_t kCustomerSerialOffset = 1270;

// A file's serial: 1 when the file does not exist, 0 when it exists but gives
// no serial (cannot be opened, or holds no whole record).
inline constexpr std::uint32_t kSerialMissingFile = 1;
inline constexpr std::uint32_t kSerialUnreadable = 0;

// Whether serials that disagree make the database inconsistent. Serials of 0
// and 1 stand for files that supply none; every test is unsigned.
bool SerialsDisagree(std::uint32_t config, std::uint32_t extras, std::uint32_t customer);

// 1 when the check ran to its end, -1 when it stopped (after its one message,
// or after the user cancelled the new store).
std::int32_t StartupCheck(platform::Platform os, store::Store& store, StartupState& state);

}  // namespace crustora::startup
