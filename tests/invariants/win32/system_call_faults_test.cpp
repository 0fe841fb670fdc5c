// Whole runs of the utility over the Win32 layer, with every system call of
// the layer failed in turn. A scenario's store is laid out in a program
// folder, the utility runs once without a fault to learn the calls it makes,
// then once for every call with each Windows error code that call can give
// (support/system_call_faults.h). Every run is judged by the invariant
// checker (invariants/checker.h) from what it did at the seam and on the
// disk, as the POSIX layer's runs are.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "invariants/case.h"
#include "invariants/checker.h"
#include "support/fault_injection.h"
#include "support/print_status.h"
#include "support/system_boxes.h"
#include "support/system_call_faults.h"

namespace crustora::invariants {
namespace {

using platform::kIdNo;
using platform::kIdYes;

struct Scenario {
  std::string_view name;
  Case store;
  // The run without a fault: the titles of its boxes, and the files of the
  // store that DATA holds after it.
  std::vector<std::string> titles;
  std::vector<std::string> left;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

Case Answered(Case c, int answer) {
  c.answers.assign(7, answer);
  return c;
}

Case WithoutConfiguration() {
  Case c = WholeStore(500U);
  c.files[0].shape = Shape::kAbsent;
  return c;
}

Case FreshInstallation() {
  Case c;
  c.data_folder = false;
  c.control_folder = false;
  return c;
}

Runner& SharedRunner() {
  static Runner runner;
  return runner;
}

std::string Show(const RunRecord& run) {
  std::string text = "\nboxes:";
  for (const BoxShown& box : run.boxes) {
    text += "\n  [" + box.title + "] " + box.text + " -> " + std::to_string(box.answer) +
            " after call " + std::to_string(box.at);
  }
  text += "\ncalls at the seam:";
  for (const test::FsEvent& event : run.log) {
    text += "\n  " + std::string(test::FsCallName(event.call)) + " " + event.path + ": " +
            std::string(platform::StatusName(event.status)) + (event.injected ? " (injected)" : "");
  }
  text += "\nsystem calls:";
  for (std::size_t i = 0; i < run.sys_log.size(); ++i) {
    const test::SysEvent& event = run.sys_log[i];
    text += "\n  " + std::to_string(i + 1) + " " + std::string(event.call) + " " +
            event.path.string() + (event.failed ? " failed: " + test::ErrorName(event.error) : "") +
            (event.injected ? " (injected)" : "");
  }
  return text;
}

class SystemCallFaultsTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(SystemCallFaultsTest, EveryFailedCallKeepsTheInvariants) {
  const Scenario& scenario = GetParam();
  const auto started = std::chrono::steady_clock::now();
  Runner& runner = SharedRunner();

  // Without a fault: the run the scenario stands for.
  const RunRecord clean = runner.Record(scenario.store);
  ASSERT_FALSE(clean.sys_log.empty());
  EXPECT_EQ(Check(clean), std::vector<std::string>{}) << Show(clean);
  std::vector<std::string> titles;
  for (const BoxShown& box : clean.boxes) titles.push_back(box.title);
  EXPECT_EQ(titles, scenario.titles) << Show(clean);
  std::vector<std::string> left;
  for (const auto& [key, entry] : clean.after) {
    if (key.starts_with("DATA/") && test::IsStoreFileName(key.substr(5))) {
      left.push_back(key.substr(5));
    }
  }
  EXPECT_EQ(left, scenario.left) << Show(clean);

  // Then every call of that run, failed with each code it can give.
  std::map<std::string_view, std::size_t> seen;
  std::size_t runs = 0;
  std::size_t failures = 0;
  for (const test::SysEvent& event : clean.sys_log) {
    const std::size_t occurrence = ++seen[event.call];
    for (const test::SystemError error : test::ErrorsOf(event.call)) {
      Case c = scenario.store;
      c.sys_fault = test::SysFault{event.call, occurrence, error};
      const RunRecord run = runner.Record(c);
      ++runs;
      const std::vector<std::string> broken = Check(run);
      if (!run.fault_fired) {
        ADD_FAILURE() << scenario.name << ": " << test::Describe(*c.sys_fault) << " never came"
                      << Show(run);
      } else if (!broken.empty() && ++failures <= 5) {
        std::string lines;
        for (const std::string& line : broken) lines += "\n  " + line;
        ADD_FAILURE() << scenario.name << ": " << test::Describe(*c.sys_fault) << lines
                      << Show(run);
      }
    }
  }
  EXPECT_EQ(failures, 0U);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: %zu system calls without a fault, %zu runs each with one failed call, %.1f s\n",
              std::string(scenario.name).c_str(), clean.sys_log.size(), runs, seconds);
}

const std::vector<std::string> kAllSeven{"CrusCash.DAT", "CrusCust.DAT", "CrusExtr.DAT",
                                         "CrusHist.DAT", "CrusItem.DAT", "CrusOrdr.DAT",
                                         "Crustora.CFG"};
const std::vector<std::string> kSixDataFiles{"CrusCash.DAT", "CrusCust.DAT", "CrusExtr.DAT",
                                             "CrusHist.DAT", "CrusItem.DAT", "CrusOrdr.DAT"};

INSTANTIATE_TEST_SUITE_P(
    Stores, SystemCallFaultsTest,
    ::testing::Values(
        Scenario{"SampleStoreAnsweredYes",
                 Answered(WholeStore(12345678U), kIdYes),
                 {"Delete Data Directory?", ""},
                 {}},
        Scenario{"SampleStoreAnsweredNo",
                 Answered(WholeStore(12345678U), kIdNo),
                 {"Delete Data Directory?"},
                 kAllSeven},
        Scenario{"LiveStoreAnsweredYes", Answered(WholeStore(500U), kIdYes), {"Error!"}, kAllSeven},
        Scenario{"NoConfigurationAnsweredYes",
                 Answered(WithoutConfiguration(), kIdYes),
                 {"Confirm", "Confirm", "Confirm", "Confirm", "Confirm", "Confirm", "Error!"},
                 {"Crustora.CFG"}},
        Scenario{"NoConfigurationAnsweredNo",
                 Answered(WithoutConfiguration(), kIdNo),
                 {"Confirm", "WARNING!", "Error!"},
                 kSixDataFiles},
        Scenario{"FreshInstallation",
                 Answered(FreshInstallation(), kIdYes),
                 {"Error!"},
                 {"Crustora.CFG"}}),
    [](const ::testing::TestParamInfo<Scenario>& scenario_info) {
      return std::string(scenario_info.param.name);
    });

}  // namespace
}  // namespace crustora::invariants
