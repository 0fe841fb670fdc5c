// The terminal's message boxes: the exact text on standard error and the
// answer read from standard input, which other tools rely on.

#include "platform/posix/terminal_boxes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/native.h"
#include "support/system_call_faults.h"

namespace crustora::platform::posix {
namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { (void)std::fclose(file); }
};
using TemporaryFile = std::unique_ptr<std::FILE, CloseFile>;

// A temporary file standing in for one end of the terminal.
class Stream {
 public:
  explicit Stream(std::string_view contents = {}) : file_(std::tmpfile()) {
    EXPECT_NE(file_, nullptr);
    EXPECT_EQ(write(fd(), contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    EXPECT_EQ(lseek(fd(), 0, SEEK_SET), 0);
  }
  int fd() const { return fileno(file_.get()); }
  off_t Position() const { return lseek(fd(), 0, SEEK_CUR); }
  std::string Contents() const {
    std::string contents(static_cast<std::size_t>(lseek(fd(), 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fd(), contents.data(), contents.size(), 0),
              static_cast<ssize_t>(contents.size()));
    return contents;
  }

 private:
  TemporaryFile file_;
};

constexpr std::uint32_t kConfirm = kMbYesNo | kMbIconQuestion | kMbDefButton2;  // 292
constexpr std::uint32_t kAsk = kMbYesNo | kMbIconQuestion;                      // Yes default

struct Reply {
  const char* label;
  std::uint32_t style;
  std::string_view input;
  int answer;
  std::string_view prompts;  // what follows the text on the terminal
  std::size_t consumed;      // bytes of the input read
  friend void PrintTo(const Reply& value, std::ostream* out) { *out << value.label; }
};

class YesNoBoxTest : public ::testing::TestWithParam<Reply> {};

TEST_P(YesNoBoxTest, ReadsOneAnswer) {
  const Reply reply = GetParam();
  Stream input(reply.input);
  Stream output;
  TerminalBoxes boxes(input.fd(), output.fd());
  EXPECT_EQ(boxes.Show("Remove Sample Data from Crustora ?", "Delete Data Directory?", reply.style),
            reply.answer);
  EXPECT_EQ(output.Contents(), "[Delete Data Directory?]\nRemove Sample Data from Crustora ?\n" +
                                   std::string(reply.prompts));
  EXPECT_EQ(input.Position(), static_cast<off_t>(reply.consumed));
}

// "y", blanks, then something else: too long to be an answer, then "n".
const std::string kLongLineThenNo = "y" + std::string(100, ' ') + "x\nn\n";

INSTANTIATE_TEST_SUITE_P(
    Answers, YesNoBoxTest,
    ::testing::Values(
        Reply{"Y", kConfirm, "y\n", kIdYes, "(y/N) ", 2},
        Reply{"YesInCapitals", kConfirm, "YES\n", kIdYes, "(y/N) ", 4},
        Reply{"YesAmongBlanks", kConfirm, "  Yes \t\n", kIdYes, "(y/N) ", 8},
        Reply{"YesWithCrLf", kConfirm, "y\r\n", kIdYes, "(y/N) ", 3},
        Reply{"N", kAsk, "n\n", kIdNo, "(Y/n) ", 2},
        Reply{"NoMixedCase", kAsk, "nO\n", kIdNo, "(Y/n) ", 3},
        Reply{"EmptyLineIsDefaultNo", kConfirm, "\n", kIdNo, "(y/N) ", 1},
        Reply{"EmptyLineIsDefaultYes", kAsk, "\n", kIdYes, "(Y/n) ", 1},
        Reply{"BlankLineIsDefault", kAsk, "  \n", kIdYes, "(Y/n) ", 3},
        Reply{"OnlyTheAnswerLineIsRead", kConfirm, "y\nn\nmore\n", kIdYes, "(y/N) ", 2},
        Reply{"OtherLineAsksAgain", kConfirm, "maybe\nye\nyess\ny n\nyes\n", kIdYes,
              "(y/N) (y/N) (y/N) (y/N) (y/N) ", 22},
        Reply{"LongLineIsNoAnswer", kConfirm, kLongLineThenNo, kIdNo, "(y/N) (y/N) ", 105},
        Reply{"EndOfInputIsNo", kAsk, "", kIdNo, "(Y/n) \n", 0},
        Reply{"EndAfterOtherLineIsNo", kAsk, "maybe\n", kIdNo, "(Y/n) (Y/n) \n", 6},
        Reply{"EndAfterOtherTextIsNo", kAsk, "maybe", kIdNo, "(Y/n) \n", 5},
        Reply{"AnswerEndingTheInput", kConfirm, "y", kIdYes, "(y/N) \n", 1},
        Reply{"BlanksEndingTheInputAreNo", kAsk, "  ", kIdNo, "(Y/n) \n", 2}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(TerminalBoxesTest, OkBoxShowsTitleAndTextAndReadsNothing) {
  Stream input("y\n");
  Stream output;
  TerminalBoxes boxes(input.fd(), output.fd());
  EXPECT_EQ(boxes.Show("Data in /srv/shop/DATA/ is NOT Sample Data!", "Error!", kMbIconHand),
            kIdOk);
  EXPECT_EQ(output.Contents(), "[Error!]\nData in /srv/shop/DATA/ is NOT Sample Data!\n");
  EXPECT_EQ(input.Position(), 0);
}

TEST(TerminalBoxesTest, EmptyTitleShowsTheDefaultCaption) {
  Stream input;
  Stream output;
  TerminalBoxes boxes(input.fd(), output.fd());
  EXPECT_EQ(boxes.Show("Sample Data Removed!", "", kMbOk), kIdOk);
  EXPECT_EQ(output.Contents(), "[Crustora]\nSample Data Removed!\n");
}

TEST(TerminalBoxesTest, EachLineOfTheTextOnALineOfItsOwn) {
  Stream input;
  Stream output;
  TerminalBoxes boxes(input.fd(), output.fd());
  boxes.Show("Line one\r\nLine two\r\n\r\nLine four", "Lines", kMbOk);
  EXPECT_EQ(output.Contents(), "[Lines]\nLine one\nLine two\n\nLine four\n");
}

// A box begins on a fresh line: after an answered prompt, whose line feed
// the user's terminal echoed but the boxes did not write, a line feed comes
// first; after the end of the input the boxes wrote it already.
TEST(TerminalBoxesTest, EachBoxStartsOnAFreshLine) {
  struct Sequence {
    std::string_view input;
    std::string_view expected;
  };
  for (const Sequence& sequence : {
           Sequence{"y\n", "[A]\nask\n(y/N) \n[B]\ndone\n[C]\nmore\n"},
           Sequence{"", "[A]\nask\n(y/N) \n[B]\ndone\n[C]\nmore\n"},
       }) {
    SCOPED_TRACE(std::string(sequence.input));
    Stream input(sequence.input);
    Stream output;
    TerminalBoxes boxes(input.fd(), output.fd());
    boxes.Show("ask", "A", kConfirm);
    boxes.Show("done", "B", kMbOk);
    boxes.Show("more", "C", kMbOk);
    EXPECT_EQ(output.Contents(), sequence.expected);
  }

  Stream input("n\nn\n");
  Stream output;
  TerminalBoxes boxes(input.fd(), output.fd());
  EXPECT_EQ(boxes.Show("first", "A", kAsk), kIdNo);
  EXPECT_EQ(boxes.Show("second", "B", kAsk), kIdNo);
  EXPECT_EQ(output.Contents(), "[A]\nfirst\n(Y/n) \n[B]\nsecond\n(Y/n) ");
}

// A question that never reached the terminal (its output closed, or a full
// disk behind it) is answered No, whatever the input holds, and nothing is
// read for it.
TEST(TerminalBoxesTest, AQuestionThatCouldNotBeShownIsNo) {
  Stream input("y\n");
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const int closed = dup(full);  // its number stays free: nothing opens after it
  ASSERT_EQ(close(closed), 0);
  for (const int output : {full, closed}) {
    SCOPED_TRACE(output == full ? "/dev/full" : "closed");
    TerminalBoxes boxes(input.fd(), output);
    EXPECT_EQ(boxes.Show("Remove Sample Data from Crustora ?", "Delete Data Directory?", kConfirm),
              kIdNo);
    EXPECT_EQ(boxes.Show("Delete File: CrusExtr.DAT", "Confirm", kAsk), kIdNo);
    EXPECT_EQ(boxes.Show("Sample Data Removed!", "", kMbOk), kIdOk);
    EXPECT_EQ(input.Position(), 0);
  }
  close(full);
}

// The program's own boxes read standard input and write standard error;
// standard output stays empty.
TEST(TerminalBoxesTest, NativeBoxesUseStandardInputAndStandardError) {
  Stream input("yes\n");
  Stream output;
  Stream error;
  std::fflush(stdout);
  std::fflush(stderr);
  const std::array<int, 3> saved{dup(0), dup(1), dup(2)};
  ASSERT_EQ(dup2(input.fd(), 0), 0);
  ASSERT_EQ(dup2(output.fd(), 1), 1);
  ASSERT_EQ(dup2(error.fd(), 2), 2);
  const int answer = NewNativeMessageBoxes()->Show("Go on?", "Ask", kAsk);
  for (std::size_t fd = 0; fd < saved.size(); ++fd) {
    dup2(saved.at(fd), static_cast<int>(fd));
    close(saved.at(fd));
  }
  EXPECT_EQ(answer, kIdYes);
  EXPECT_EQ(error.Contents(), "[Ask]\nGo on?\n(Y/n) ");
  EXPECT_EQ(output.Contents(), "");
}

// The standard descriptors a run was started without are opened on the null
// device, for reading only, before any file is: the next file opened takes
// another number, and a box written there fails, so a question is No. Those
// it was started with stay as they are. Each case runs in a process of its
// own, whose descriptors it may close; its exit code names the first check
// that failed.
int MissingDescriptorsChecked(std::initializer_list<int> missing) {
  struct stat null_device {};
  if (stat("/dev/null", &null_device) != 0) return 10;
  std::array<struct stat, 3> before{};
  for (int fd = 0; fd < 3; ++fd) (void)fstat(fd, &before.at(static_cast<std::size_t>(fd)));
  for (const int fd : missing) (void)close(fd);
  if (!OpenMissingStandardDescriptors()) return 11;
  for (int fd = 0; fd < 3; ++fd) {
    struct stat now {};
    if (fstat(fd, &now) != 0) return 20 + fd;
    const bool was_missing = std::find(missing.begin(), missing.end(), fd) != missing.end();
    const struct stat& expected =
        was_missing ? null_device : before.at(static_cast<std::size_t>(fd));
    if (now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) return 30 + fd;
    if (was_missing && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) return 40 + fd;
  }
  const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (next < 3) return 50;
  TerminalBoxes boxes(0, 2);
  const bool error_missing = std::find(missing.begin(), missing.end(), 2) != missing.end();
  if (error_missing && boxes.Show("Remove Sample Data from Crustora ?", "Delete Data Directory?",
                                  kConfirm) != kIdNo) {
    return 60;
  }
  return 0;
}

TEST(StandardDescriptorsTest, MissingOnesAreTheNullDeviceForReadingOnly) {
  EXPECT_EXIT(std::_Exit(MissingDescriptorsChecked({2})), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(MissingDescriptorsChecked({0})), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(MissingDescriptorsChecked({1, 2})), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(MissingDescriptorsChecked({0, 1, 2})), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(MissingDescriptorsChecked({})), ::testing::ExitedWithCode(0), "");
}

// A null device that cannot be opened leaves the number free, and the run
// is told that it must touch nothing.
TEST(StandardDescriptorsTest, WithoutTheNullDeviceTheRunIsToldSo) {
  const auto checked = [] {
    (void)close(2);
    test::SystemCallFaults faults;
    faults.Arm(test::SysFault{"open", 1, ENOENT});
    if (OpenMissingStandardDescriptors()) return 1;
    if (!faults.fired()) return 2;
    return fcntl(2, F_GETFD) == -1 && errno == EBADF ? 0 : 3;
  };
  EXPECT_EXIT(std::_Exit(checked()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace crustora::platform::posix
