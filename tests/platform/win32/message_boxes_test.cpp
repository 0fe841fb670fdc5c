// Every message box of the utility, shown for real with MessageBoxW and
// answered from inside the test process: a CBT hook on this thread sees the
// box being activated, reads its caption, text and buttons, and presses the
// scripted button. Needs a display (under Wine, an X server in DISPLAY).

#include "platform/win32/message_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/system_call_faults.h"
#include "support/win32/windows_test_support.h"

namespace crustora::platform::win32 {
namespace {

// The static control that holds a message box's text.
constexpr int kTextControl = 0xFFFF;
// Instead of a button: the Enter key, which presses the default button.
constexpr int kEnter = 0;

struct SeenBox {
  int activations = 0;
  std::wstring class_name;
  std::wstring caption;
  std::wstring text;
  bool has_owner = false;
  bool has_ok = false;
  bool has_yes = false;
  bool has_no = false;
  bool has_cancel = false;
  int default_button = 0;  // the one drawn as default, with the focus
};

// What the hook presses, and what it saw. One box at a time, on this thread.
int g_press = kEnter;
HWND g_box = nullptr;
int g_ticks = 0;
SeenBox g_seen;

std::wstring WindowText(HWND window) {
  if (window == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The button drawn as the default that also has the keyboard focus; 0 while
// the box is still being set up.
int DefaultButton() {
  HWND focus = GetFocus();
  for (const int id : {IDOK, IDYES, IDNO}) {
    HWND button = GetDlgItem(g_box, id);
    if (button == nullptr || button != focus) continue;
    if ((GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return id;
  }
  return 0;
}

// Runs every 20 ms in the box's own message loop: once the box is up and its
// default button chosen (or after two seconds), notes the default button
// and answers.
void CALLBACK Answer(HWND /*window*/, UINT /*message*/, UINT_PTR timer, DWORD /*time*/) {
  constexpr int kMostTicks = 100;
  g_seen.default_button = DefaultButton();
  if (g_seen.default_button == 0 && ++g_ticks < kMostTicks) return;
  KillTimer(nullptr, timer);
  if (g_press == kEnter) {
    PostMessageW(g_box, WM_KEYDOWN, VK_RETURN, 0);
  } else {
    PostMessageW(g_box, WM_COMMAND, MAKEWPARAM(g_press, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(g_box, g_press)));
  }
}

LRESULT CALLBACK WatchBox(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE && g_seen.activations++ == 0) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the hook is given the window as its WPARAM
    g_box = reinterpret_cast<HWND>(wparam);
    std::wstring class_name(64, L'\0');
    class_name.resize(static_cast<std::size_t>(
        GetClassNameW(g_box, class_name.data(), static_cast<int>(class_name.size()))));
    g_seen.class_name = class_name;
    g_seen.caption = WindowText(g_box);
    g_seen.text = WindowText(GetDlgItem(g_box, kTextControl));
    g_seen.has_owner = GetWindow(g_box, GW_OWNER) != nullptr;
    g_seen.has_ok = GetDlgItem(g_box, IDOK) != nullptr;
    g_seen.has_yes = GetDlgItem(g_box, IDYES) != nullptr;
    g_seen.has_no = GetDlgItem(g_box, IDNO) != nullptr;
    g_seen.has_cancel = GetDlgItem(g_box, IDCANCEL) != nullptr;
    SetTimer(nullptr, 0, 20, Answer);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Shows one box through the layer and answers it with `press`; returns
// what the box returned.
int ShowAndPress(std::string_view text, std::string_view title, std::uint32_t style, int press) {
  g_press = press;
  g_box = nullptr;
  g_ticks = 0;
  g_seen = SeenBox{};
  HHOOK hook = SetWindowsHookExW(WH_CBT, WatchBox, nullptr, GetCurrentThreadId());
  EXPECT_NE(hook, nullptr);
  Win32MessageBoxes boxes;
  const int answer = boxes.Show(text, title, style);
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  return answer;
}

enum class Buttons { kOk, kYesNo };

struct BoxCase {
  const char* label;
  std::string text;
  std::string title;
  std::uint32_t style;
  std::wstring caption;  // as shown
  Buttons buttons;
  int default_button;
  int press;  // a button, or kEnter
  int answer;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.label; }

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, ShowsTextCaptionAndButtonsAndReturnsThePressedButton) {
  const BoxCase& c = GetParam();
  const int answer = ShowAndPress(c.text, c.title, c.style, c.press);

  ASSERT_GT(g_seen.activations, 0)
      << "no box appeared (MessageBoxW gave " << answer << "); is there a display?";
  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(g_seen.class_name, L"#32770");
  EXPECT_EQ(g_seen.caption, c.caption);
  EXPECT_EQ(g_seen.text, std::wstring(c.text.begin(), c.text.end()));  // plain ASCII
  EXPECT_FALSE(g_seen.has_owner);
  EXPECT_EQ(g_seen.has_ok, c.buttons == Buttons::kOk);
  EXPECT_EQ(g_seen.has_yes, c.buttons == Buttons::kYesNo);
  EXPECT_EQ(g_seen.has_no, c.buttons == Buttons::kYesNo);
  EXPECT_FALSE(g_seen.has_cancel);
  EXPECT_EQ(g_seen.default_button, c.default_button);
}

const std::string kConfirmText = "Remove Sample Data from Crustora ?";
const std::string kSerialText =
    "UNABLE TO CONTINUE:  File Serial\r\n"
    "numbers are different!  Please\r\n"
    "restore the database from your\r\n"
    "most recent backup or contact\r\n"
    "Tech Support for assistance!";

// Every box the utility shows, and how each answer comes back.
INSTANTIATE_TEST_SUITE_P(
    SystemBoxes, MessageBoxTest,
    ::testing::Values(BoxCase{"NotTheSample", "Data in C:\\SHOP\\DATA\\ is NOT Sample Data!",
                              "Error!", 16, L"Error!", Buttons::kOk, IDOK, IDOK, IDOK},
                      BoxCase{"ConfirmYes", kConfirmText, "Delete Data Directory?", 292,
                              L"Delete Data Directory?", Buttons::kYesNo, IDNO, IDYES, IDYES},
                      BoxCase{"ConfirmNo", kConfirmText, "Delete Data Directory?", 292,
                              L"Delete Data Directory?", Buttons::kYesNo, IDNO, IDNO, IDNO},
                      BoxCase{"ConfirmEnterIsNo", kConfirmText, "Delete Data Directory?", 292,
                              L"Delete Data Directory?", Buttons::kYesNo, IDNO, kEnter, IDNO},
                      BoxCase{"DoneHasTheDefaultCaption", "Sample Data Removed!", "", 0,
                              L"Crustora", Buttons::kOk, IDOK, kEnter, IDOK},
                      BoxCase{"DeleteFileYes", "Delete File: CrusExtr.DAT", "Confirm", 36,
                              L"Confirm", Buttons::kYesNo, IDYES, IDYES, IDYES},
                      BoxCase{"DeleteFileNo", "Delete File: CrusExtr.DAT", "Confirm", 36,
                              L"Confirm", Buttons::kYesNo, IDYES, IDNO, IDNO},
                      BoxCase{"DeleteFileEnterIsYes", "Delete File: CrusExtr.DAT", "Confirm", 36,
                              L"Confirm", Buttons::kYesNo, IDYES, kEnter, IDYES},
                      BoxCase{"CannotContinueWarningBang", "Cannot Continue!", "WARNING!", 16,
                              L"WARNING!", Buttons::kOk, IDOK, IDOK, IDOK},
                      BoxCase{"CannotContinueWarning", "Cannot Continue!", "WARNING", 16,
                              L"WARNING", Buttons::kOk, IDOK, IDOK, IDOK},
                      BoxCase{"FileCreation",
                              "Error Creating File!  Check Drive Space\r\n"
                              "or Network rights for this workstation!",
                              "File Creation ERROR!", 16, L"File Creation ERROR!", Buttons::kOk,
                              IDOK, IDOK, IDOK},
                      BoxCase{"ConfigurationFile", "Crustora Configuration File Error!",
                              "Cannot Continue!", 16, L"Cannot Continue!", Buttons::kOk, IDOK, IDOK,
                              IDOK},
                      BoxCase{"SerialNumbers", kSerialText, "Critical ERROR!", 16,
                              L"Critical ERROR!", Buttons::kOk, IDOK, IDOK, IDOK}),
    [](const ::testing::TestParamInfo<BoxCase>& test) { return test.param.label; });

TEST(MessageBoxTextTest, ADataFolderOutsideTheAnsiCodePageIsShownAsItIsSpelled) {
  // The folder reaches the box in UTF-8, as every path in the core.
  const std::wstring folder = L"C:\\Пиццерия\\店舗\\DATA\\";
  const std::string text = "Data in " + Utf8Path(folder) + " is NOT Sample Data!";
  EXPECT_EQ(ShowAndPress(text, "Error!", 16, IDOK), IDOK);
  EXPECT_EQ(g_seen.text, L"Data in " + folder + L" is NOT Sample Data!");
}

TEST(MessageBoxTextTest, ATextThatIsNotUtf8IsReadInTheAnsiCodePage) {
  // 0xE9 alone is no UTF-8; in the ANSI code page it is one character.
  const std::string text = "Caf\xE9 closed";
  EXPECT_EQ(ShowAndPress(text, "Error!", 16, IDOK), IDOK);
  wchar_t expected_char = 0;
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, &expected_char, 1), 1);
  EXPECT_EQ(g_seen.text, std::wstring(L"Caf") + expected_char + L" closed");
}

// A question whose text the system cannot convert either way would come up
// empty, and its Yes would delete on a question nobody read.
TEST(MessageBoxTextTest, AQuestionWhoseTextCannotBeConvertedIsNotShownEmpty) {
  test::SystemCallFaults calls;
  // Call 1 reads the text as UTF-8, which it is not; call 2 is the ANSI
  // code page's.
  calls.Arm({"MultiByteToWideChar", 2, ERROR_NO_UNICODE_TRANSLATION});
  EXPECT_EQ(ShowAndPress("Caf\xE9 ?", "Confirm", 36, IDYES), 0);
  EXPECT_TRUE(calls.fired());
  EXPECT_EQ(g_seen.activations, 0);
}

}  // namespace
}  // namespace crustora::platform::win32
