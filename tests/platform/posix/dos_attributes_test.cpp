// The hidden and system attributes as Wine and Samba keep them in the
// extended attribute user.DOSATTRIB.

#include "platform/posix/dos_attributes.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/posix/file_system.h"
#include "support/cannot_run.h"
#include "support/program_folder.h"

namespace crustora::platform::posix {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Checks the decoding of the stored attribute value, first on bytes in memory and then through a
// real file. Two tables of rows go straight to ParseDosAttributes: one holds plain text values and
// what must be refused, the other holds binary records built by Bytes. A third table writes each
// row's value onto a file with setxattr and reads it back through FindEntry, so it also covers
// fetching the attribute and turning its bits into flags. The label of a row serves as both its
// test name and its text in failure messages.
struct Value {
  const char* label;
  std::string_view raw;
  // No value means the bytes must be refused, which differs from 0: "0x0" is a valid value with no
  // bits set, while an empty value gives std::nullopt.
  std::optional<std::uint32_t> bits;
  // GoogleTest finds this friend through argument-dependent lookup and prints the label; without
  // it a failure would show a dump of the object's bytes.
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

// Rows that contain a NUL use the sv suffix, which keeps the literal's full length; a plain
// literal would end at its first NUL. NulFirst is split in two because "\00x2" would be read as
// the octal escape \00 followed by "x2", losing the digit 0. The limit is eight digits: 0xffffffff
// fills 32 bits, and 0x100000000 must be refused rather than cut to 0.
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

// Bytes written as hexadecimal pairs, blanks between them ignored.
std::string Bytes(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size();) {
    // Blanks may stand only between pairs. Inside a pair they would shift the reading: "0 5" gives
    // the byte 0 from "0 " and then 5 from the lone digit.
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    // Digits are taken in the order written, so multi-byte numbers must be spelled low byte first:
    // "0500" becomes 05 00, the 16-bit number 5. A pair that starts with no hexadecimal digit
    // makes std::stoi throw.
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

struct Record {
  const char* label;
  // An owning string, since rows are joined from temporaries with +; a view would dangle. Its
  // length counts the embedded NULs.
  std::string raw;
  std::optional<std::uint32_t> bits;
  friend void PrintTo(const Record& value, std::ostream* out) { *out << value.label; }
};

class ParseSambaRecordTest : public ::testing::TestWithParam<Record> {};

// A complete record takes precedence over the text: RecordWinsOverText has 0x2 in the text and 0x4
// in the record, and expects 0x4. With one byte fewer, 35 trailing zeros instead of 36, the text's
// 0x2 must stand. In Version3AfterEvenText the NUL is at offset 3, so the versions sit at 4 and 6,
// the next word at 8 and the attributes at 12, with no padding.
TEST_P(ParseSambaRecordTest, ReadsTheAttributeWordOfEveryVersion) {
  EXPECT_EQ(ParseDosAttributes(GetParam().raw), GetParam().bits);
}

// The first two rows are what Debian 12's smbd 4.17 wrote after
// `setmode FILE +h`, `+s`, `+r` and after `+r` alone. The others follow the
// same encoding by hand: text and NUL, a pad byte to an even offset, version,
// version again, pad bytes to a multiple of 4, the record.
INSTANTIATE_TEST_SUITE_P(
    Records, ParseSambaRecordTest,
    ::testing::Values(
        Record{"Smbd417ReadOnlyHiddenSystem",
               Bytes("00 00 0500 0500 0000 11000000 07000000 acf6cccc7e8ddd01"), 0x7},
        Record{"Smbd417ReadOnly", Bytes("00 00 0500 0500 0000 11000000 01000000 acf6cccc7e8ddd01"),
               0x1},
        Record{"Version5ValidFlagsWithoutTheWord",
               Bytes("00 00 0500 0500 0000 10000000 22000000 acf6cccc7e8ddd01"), 0x22},
        Record{"Version4",
               Bytes("00 00 0400 0400 0000 51000000 26000000") + std::string(16, '\x01'), 0x26},
        Record{"Version3AfterOddText",
               "0x26"s + Bytes("00 00 0300 0300 0000 11000000 26000000") + std::string(36, '\0'),
               0x26},
        Record{"Version3AfterEvenText",
               "0x2"s + Bytes("00 0300 0300 11000000 02000000") + std::string(36, '\0'), 0x2},
        Record{"Version2",
               "0x20"s + Bytes("00 00 0200 0200 0000 00000000 20000000") + std::string(44, '\0') +
                   Bytes("00"),
               0x20},
        Record{"Version1", "0x6"s + Bytes("00 0100 0100 06000000") + std::string(36, '\0'), 0x6},
        Record{"RecordWinsOverText",
               "0x2"s + Bytes("00 0300 0300 11000000 04000000") + std::string(36, '\0'), 0x4},
        Record{"BytesAfterTheRecord",
               Bytes("00 00 0500 0500 0000 11000000 02000000 acf6cccc7e8ddd01 ffff"), 0x2},
        Record{"ShortRecordWithoutText",
               Bytes("00 00 0500 0500 0000 11000000 02000000 acf6cccc7e8ddd"), std::nullopt},
        Record{"ShortRecordLeavesTheText",
               "0x2"s + Bytes("00 0300 0300 11000000 04000000") + std::string(35, '\0'), 0x2},
        Record{"VersionsDiffer", Bytes("00 00 0500 0400 0000 11000000 02000000 acf6cccc7e8ddd01"),
               std::nullopt},
        Record{"UnknownVersion", Bytes("00 00 0600 0600 0000 11000000 02000000 acf6cccc7e8ddd01"),
               std::nullopt},
        Record{"CompatibilityLevelIsNoRecord", "0x4"s + Bytes("00 ffff ffff 02000000"), 0x4},
        Record{"UnalignedRecordLeavesTheText",
               "0x4"s + Bytes("00 00 0500 0500 0000 11000000 02000000") + std::string(8, '\0'),
               0x4},
        Record{"NoPadBeforeTheVersion",
               Bytes("00 0500 0500 0000 11000000 02000000 acf6cccc7e8ddd01"), std::nullopt}),
    [](const auto& test) { return std::string(test.param.label); });

struct Stored {
  const char* label;
  std::optional<std::string_view> raw;  // no attribute at all when empty
  bool hidden;
  bool system;
  // Comes last with a default, so rows that leave it out expect a writable file.
  bool read_only = false;  // the attribute 0x1, as Samba keeps read-only
  friend void PrintTo(const Stored& value, std::ostream* out) { *out << value.label; }
};

class StoredAttributesTest : public ::testing::TestWithParam<Stored> {};

// What a search reports for a file that carries the attribute; its mode
// leaves it writable.
TEST_P(StoredAttributesTest, FindEntryReportsHiddenAndSystem) {
  const Stored stored = GetParam();
  crustora::test::ProgramFolder folder;
  const std::filesystem::path path = folder.root() / "CrusCust.DAT";
  std::ofstream(path) << "x";
  // The explicit size stores embedded NULs and adds no terminator.
  if (stored.raw.has_value() &&
      setxattr(path.c_str(), kDosAttributeName, stored.raw->data(), stored.raw->size(), 0) != 0) {
    // A file system without support for such attributes says nothing about the code under test, so
    // only other errors count as failures.
    if (errno == ENOTSUP) {
      CRUSTORA_CANNOT_RUN("the temporary folder keeps no extended attributes");
    }
    FAIL() << "setxattr failed: " << errno;
  }
  EntryAttributes found;
  // The lower-case name makes the search match another spelling too. Even an unreadable value must
  // give kOk, just without flags.
  ASSERT_EQ(folder.real_fs().FindEntry(folder.root().string() + "/cruscust.dat", found),
            Status::kOk);
  EXPECT_EQ(found.hidden, stored.hidden);
  EXPECT_EQ(found.system, stored.system);
  EXPECT_EQ(found.read_only, stored.read_only);
  EXPECT_FALSE(found.folder);
}

// Makes 304 bytes: the text, its NUL and 300 filler bytes that must not disturb the 0x2. It lives
// at namespace scope because the row keeps only a view of it.
const std::string kLongValue = std::string("0x2\0"sv) + std::string(300, '\x7f');

// The flags follow the order hidden, system, read-only. For example, 0x26 is 0x20 + 0x4 + 0x2, so
// SambaTail is hidden and system, and the 0x20 shows up in no flag.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredAttributesTest,
    ::testing::Values(Stored{"Hidden", "0x2", true, false}, Stored{"System", "0x4", false, true},
                      Stored{"HiddenSystem", "0x6", true, true},
                      Stored{"ArchiveOnly", "0x20", false, false},
                      Stored{"ReadOnlyBitIsNotHidden", "0x1", false, false, true},
                      Stored{"ReadOnlyHiddenSystem", "0x7", true, true, true},
                      Stored{"SambaTail", kSambaValue, true, true},
                      Stored{"LongerThanAFirstRead", kLongValue, true, false},
                      Stored{"Garbage", "hidden", false, false},
                      Stored{"EmptyValue", "", false, false},
                      Stored{"NoAttribute", std::nullopt, false, false}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace crustora::platform::posix
