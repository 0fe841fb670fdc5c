// The hidden and system attributes as Wine and Samba keep them in the
// extended attribute user.DOSATTRIB.

#include "platform/posix/dos_attributes.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/posix/file_system.h"
#include "support/program_folder.h"

namespace crustora::platform::posix {
namespace {

using namespace std::string_view_literals;

struct Value {
  const char* label;
  std::string_view raw;
  std::optional<std::uint32_t> bits;
  friend void PrintTo(const Value& value, std::ostream* out) { *out << value.label; }
};

// What Samba 4 writes: the text, its NUL, then a binary record (version 4,
// the attributes again, times).
constexpr std::string_view kSambaValue =
    "0x26\0\x04\x00\x04\x00\x00\x00\x11\x00\x00\x00\x26\x00\x00\x00\x80\x5b\xd1\x0e\x9c\x1d\xda\x01"sv;

class ParseDosAttributesTest : public ::testing::TestWithParam<Value> {};

TEST_P(ParseDosAttributesTest, ReadsTheTextUpToItsNul) {
  EXPECT_EQ(ParseDosAttributes(GetParam().raw), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ParseDosAttributesTest,
    ::testing::Values(Value{"Hidden", "0x2", 0x2}, Value{"System", "0x4", 0x4},
                      Value{"HiddenSystem", "0x6", 0x6}, Value{"ArchiveOnly", "0x20", 0x20},
                      Value{"ArchiveHidden", "0x22", 0x22}, Value{"None", "0x0", 0x0},
                      Value{"ReadOnly", "0x1", 0x1}, Value{"Lowercase", "0xa", 0xA},
                      Value{"Uppercase", "0xA", 0xA}, Value{"EightDigits", "0x00000006", 0x6},
                      Value{"Largest", "0xffffffff", 0xFFFFFFFF}, Value{"WithNul", "0x2\0"sv, 0x2},
                      Value{"SambaTail", kSambaValue, 0x26}, Value{"Empty", "", std::nullopt},
                      Value{"OnlyNul", "\0"sv, std::nullopt}, Value{"NoDigits", "0x", std::nullopt},
                      Value{"NoPrefix", "2", std::nullopt}, Value{"CapitalX", "0X2", std::nullopt},
                      Value{"NotHex", "0xg", std::nullopt}, Value{"Signed", "0x-2", std::nullopt},
                      Value{"LeadingBlank", " 0x2", std::nullopt},
                      Value{"TrailingBlank", "0x2 ", std::nullopt},
                      Value{"TrailingText", "0x2junk", std::nullopt},
                      Value{"NineDigits", "0x100000000", std::nullopt},
                      Value{"NulFirst",
                            "\0"
                            "0x2"sv,
                            std::nullopt},
                      Value{"Garbage", "\x81\xff\x02"sv, std::nullopt}),
    [](const auto& test) { return std::string(test.param.label); });

struct Stored {
  const char* label;
  std::optional<std::string_view> raw;  // no attribute at all when empty
  bool hidden;
  bool system;
  friend void PrintTo(const Stored& value, std::ostream* out) { *out << value.label; }
};

class StoredAttributesTest : public ::testing::TestWithParam<Stored> {};

// What a search reports for a file that carries the attribute.
TEST_P(StoredAttributesTest, FindEntryReportsHiddenAndSystem) {
  const Stored stored = GetParam();
  crustora::testing::ProgramFolder folder;
  const std::filesystem::path path = folder.root() / "CrusCust.DAT";
  std::ofstream(path) << "x";
  if (stored.raw.has_value() &&
      setxattr(path.c_str(), kDosAttributeName, stored.raw->data(), stored.raw->size(), 0) != 0) {
    if (errno == ENOTSUP) {
      GTEST_SKIP() << "the temporary folder keeps no extended attributes";
    }
    FAIL() << "setxattr failed: " << errno;
  }
  EntryAttributes found;
  ASSERT_EQ(folder.real_fs().FindEntry(folder.root().string() + "/cruscust.dat", found),
            Status::kOk);
  EXPECT_EQ(found.hidden, stored.hidden);
  EXPECT_EQ(found.system, stored.system);
  EXPECT_FALSE(found.read_only);
  EXPECT_FALSE(found.folder);
}

const std::string kLongValue = std::string("0x2\0"sv) + std::string(300, '\x7f');

INSTANTIATE_TEST_SUITE_P(Values, StoredAttributesTest,
                         ::testing::Values(Stored{"Hidden", "0x2", true, false},
                                           Stored{"System", "0x4", false, true},
                                           Stored{"HiddenSystem", "0x6", true, true},
                                           Stored{"ArchiveOnly", "0x20", false, false},
                                           Stored{"ReadOnlyBitIsNotHidden", "0x1", false, false},
                                           Stored{"SambaTail", kSambaValue, true, true},
                                           Stored{"LongerThanAFirstRead", kLongValue, true, false},
                                           Stored{"Garbage", "hidden", false, false},
                                           Stored{"EmptyValue", "", false, false},
                                           Stored{"NoAttribute", std::nullopt, false, false}),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace crustora::platform::posix
