#pragma once

// The files of one store's database, each with its record length and the
// fixed channel on which it is opened.

#include <array>
#include <cstdint>
#include <string_view>

namespace crustora::store {

struct CatalogueEntry {
  std::string_view name;        // exact spelling, letter case included
  std::uint32_t record_length;  // bytes
  std::int16_t channel;
};

inline constexpr std::string_view kConfigFile = "Crustora.CFG";
inline constexpr std::string_view kExtrasFile = "CrusExtr.DAT";
inline constexpr std::string_view kCustomerFile = "CrusCust.DAT";
inline constexpr std::string_view kItemFile = "CrusItem.DAT";
inline constexpr std::string_view kOrderFile = "CrusOrdr.DAT";
inline constexpr std::string_view kCashFile = "CrusCash.DAT";
inline constexpr std::string_view kHistoryFile = "CrusHist.DAT";

inline constexpr std::array<CatalogueEntry, 7> kCatalogue{{
    {kConfigFile, 2048, 21},
    {kExtrasFile, 128, 22},
    {kCustomerFile, 1536, 23},
    {kItemFile, 1280, 24},
    {kOrderFile, 4167, 25},  // 4167, not 4168: the order record is packed
    {kCashFile, 64, 26},
    {kHistoryFile, 9856, 27},
}};

// Every name outside the catalogue shares this channel, in byte mode.
inline constexpr std::int16_t kFallbackChannel = 28;
inline constexpr std::int16_t kFirstChannel = 21;
inline constexpr std::int16_t kLastChannel = kFallbackChannel;

// The six data files of a database, in the order in which they are examined
// and deleted; the configuration file is handled on its own.
inline constexpr std::array<std::string_view, 6> kDataFiles{
    kExtrasFile, kCustomerFile, kItemFile, kOrderFile, kCashFile, kHistoryFile};

struct ChannelAssignment {
  std::int16_t channel;
  std::uint32_t record_length;  // 1 in byte mode
  bool byte_mode;
};

// Compares the name with the catalogue byte for byte, letter case
// significant; the first exact match wins, no match gives the fallback
// channel in byte mode.
ChannelAssignment AssignChannel(std::string_view name);

}  // namespace crustora::store
