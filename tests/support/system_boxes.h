#pragma once

// The message boxes the utility may show, each known by its exact text,
// title and style, written out here rather than taken from the program, so
// that a test that reads the boxes of a run checks them against the system's
// own words.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace crustora::test {

// The store's files as the user sees them named: the data files in the order
// they are asked about and deleted, and the configuration.
inline constexpr std::string_view kConfigName = "Crustora.CFG";
inline constexpr std::array<std::string_view, 6> kDataFileNames{
    "CrusExtr.DAT", "CrusCust.DAT", "CrusItem.DAT", "CrusOrdr.DAT", "CrusCash.DAT", "CrusHist.DAT"};
inline constexpr std::size_t kOrderFileIndex = 3;
// All seven, the names whose deletions a start finishes.
inline constexpr std::array<std::string_view, 7> kStoreFileNames{
    kConfigName,    "CrusExtr.DAT", "CrusCust.DAT", "CrusItem.DAT",
    "CrusOrdr.DAT", "CrusCash.DAT", "CrusHist.DAT"};

// Whether a name is one of the store's seven files, spelled as the store
// spells it.
bool IsStoreFileName(std::string_view name);

// Whether a name is one of the files a new configuration is written into
// before it takes the name Crustora.CFG: "Crustora.CFG.new" spelled so, then
// two decimal digits. The only names besides the store's files
// that a run may make or delete.
bool IsNewConfigName(std::string_view name);

enum class BoxKind {
  kLengthError,    // the configuration cannot be read or is not one whole record
  kSerialError,    // the data files belong to another database
  kCreationError,  // the new configuration could not be written
  kConfirmFile,    // "Delete File: X", X one of the six data files
  kRefusal,        // a deletion was refused: the new store is not set up
  kNotSample,      // the store is not the sample: nothing is removed
  kRemoveConfirm,  // the question whether to remove the sample
  kDone,           // the sample was removed
  kInUse,          // another run holds the store: this one changes nothing
  kUnknown,        // no box of the utility's
};

struct KnownBox {
  BoxKind kind = BoxKind::kUnknown;
  std::size_t file = 0;  // kConfirmFile: the index into kDataFileNames
};

// Which box this is; `data_folder` is the folder the "not sample" box names.
KnownBox RecogniseBox(std::string_view text, std::string_view title, std::uint32_t style,
                      std::string_view data_folder);

}  // namespace crustora::test
