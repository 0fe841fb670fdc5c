#pragma once

// Sets up a store from scratch: clears away the data files of an earlier
// database with the user's consent, one file at a time, then writes a new
// configuration record with a fresh database serial.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "startup/startup_state.h"
#include "store/store.h"

namespace crustora::startup {

enum class NewStoreOutcome {
  kCreated,      // the new record is in Crustora.CFG and in ConfigImage
  kCancelled,    // the user refused a deletion; nothing was built or written
  kNotWritten,   // the configuration file could not be opened, made or written
  kNotReadBack,  // the new record was written but could not be read back
};

inline constexpr std::string_view kConfirmTitle = "Confirm";
inline constexpr std::uint32_t kConfirmStyle =
    platform::kMbYesNo | platform::kMbIconQuestion;  // 36, Yes is the default
inline constexpr std::string_view kRefusalText = "Cannot Continue!";
inline constexpr std::uint32_t kStopStyle = platform::kMbIconHand;  // 16
inline constexpr std::string_view kCreationErrorText =
    "Error Creating File!  Check Drive Space\r\n"
    "or Network rights for this workstation!";
inline constexpr std::string_view kCreationErrorTitle = "File Creation ERROR!";

// A new configuration is written whole into a file of this run's own first,
// named "Crustora.CFG.new" and two digits (the first that is free), which then
// takes the name Crustora.CFG if that is still free. A crash in between leaves
// no configuration, and the next run that sets up a store removes the file.
// A run makes no other names, and leaves under them only an empty file or
// one new store's record: the clean-up removes nothing else. A name held by
// a file that cannot be removed is passed over, so that such files stop a
// new store only when every one of the hundred names is taken.
inline constexpr std::string_view kNewConfigPrefix = "Crustora.CFG.new";
inline constexpr int kNewConfigNames = 100;  // Crustora.CFG.new00 to Crustora.CFG.new99

// The name of the n-th such file (0 to 99).
std::string NewConfigName(int n);
// Whether a name is one that a run makes: the prefix exactly as spelled
// above, followed by exactly two decimal digits.
bool IsNewConfigName(std::string_view name);
// Whether a file of such a name holds what a run could have left in it:
// nothing at all, or exactly one record of a new store whose serial is one
// that NewDatabaseSerial gives.
bool IsLeftoverContent(std::uint64_t size, const store::StoreConfig& first_record);

// The title of the refusal box: "WARNING" for the order file, "WARNING!" for
// the others.
std::string_view RefusalTitle(std::string_view file);

// The time of day as the serial takes it: seconds since midnight with their
// milliseconds, written without the decimal point, a leading zero dropped,
// cut to the last seven characters ("4950725" for 13:45:07.250).
std::string SerialTimeText(const platform::LocalTime& time);
// The day number within the year followed by the time text, as a number:
// 344950725 for 3 February at 13:45:07.250. Where that number is 0, 1 or the
// sample's serial 12345678 (1 at midnight of 1 January; 12345678 on
// 12 January at 00:57:36.780), the next number that is none of them.
std::uint32_t NewDatabaseSerial(std::int32_t day_of_year, std::string_view time_text);

// The configuration record of a new store made with `settings`, with the
// database serial and the month (two digits, 01 to 12) given.
store::StoreConfig NewStoreConfig(const NewStoreSettings& settings, std::uint32_t serial,
                                  std::string_view month, KeystreamCache& cache);

// InitialiseNewStore: NewStoreCancelled is -1 exactly when the outcome is
// kCancelled.
NewStoreOutcome InitialiseNewStore(platform::Platform os, store::Store& store, StartupState& state);

}  // namespace crustora::startup
