// The checks themselves: a clean run keeps every invariant, and the same run
// doctored to show one fault of the program is caught, with its complaint.

#include "invariants/checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "invariants/case.h"

namespace crustora::invariants {
namespace {

using test::FsCall;
using test::FsEvent;

// Takes the record of a run on one of three program folders, makes sure that Check finds nothing
// wrong with it, then alters the record by hand and expects a complaint with a given text. The
// runs come from one runner, built at its first use and shared by the rows. The doctoring edits
// the boxes, the log and the folder trees of a RunRecord directly, so some rows change a second
// part to agree with the first and leave one fault to complain of.
Runner& SharedRunner() {
  static Runner runner;
  return runner;
}

enum class Base { kSampleRemoved, kLiveStore, kNewStore };

// The serial alone picks the path: 12345678 is the sample, 500 a store in use, being neither 0 nor
// 1, and 0 a store still to be set up. Seven Yes answers are laid in for the boxes, so a row that
// needs a No puts it into the record afterwards.
RunRecord Record(Base base) {
  Case c = WholeStore(base == Base::kSampleRemoved ? 12345678U
                      : base == Base::kLiveStore   ? 500U
                                                   : 0U);
  c.answers.assign(7, platform::kIdYes);
  return SharedRunner().Record(c);
}

// Finds the first write to the configuration in the log. The reference points into run.log, so an
// event appended afterwards may leave it dangling; a row that wants a second write copies the
// event first.
FsEvent& ConfigWrite(RunRecord& run) {
  const auto it = std::find_if(run.log.begin(), run.log.end(), [&](const FsEvent& e) {
    return e.call == FsCall::kWrite && e.path == run.data_folder + "Crustora.CFG";
  });
  if (it == run.log.end()) throw std::logic_error("the run wrote no configuration");
  return *it;
}

struct Doctored {
  const char* fault;
  Base base;
  std::function<void(RunRecord&)> doctor;
  const char* complaint;
};

TEST(Checker, CatchesEachKindOfFault) {
  const std::vector<Doctored> table{
      {"deletes without consent", Base::kSampleRemoved,
       [](RunRecord& run) { run.boxes[0].answer = platform::kIdNo; }, "without a Yes"},
      {"deletes a file of another program", Base::kSampleRemoved,
       [](RunRecord& run) {
         FsEvent event;
         event.call = FsCall::kDelete;
         event.path = run.data_folder + "Notes.TXT";
         run.log.push_back(event);
       },
       "no file of the store"},
      {"loses a file without a call", Base::kLiveStore,
       [](RunRecord& run) { run.after.erase("DATA/CrusCash.DAT"); }, "DATA/CrusCash.DAT is gone"},
      {"writes to a data file", Base::kLiveStore,
       [](RunRecord& run) {
         FsEvent event;
         event.call = FsCall::kWrite;
         event.path = run.data_folder + "CrusItem.DAT";
         run.log.push_back(event);
       },
       "wrote to"},
      {"changes a data file in place", Base::kLiveStore,
       [](RunRecord& run) { run.after.at("DATA/CrusItem.DAT").bytes[0] ^= 1U; },
       "DATA/CrusItem.DAT was changed in place"},
      {"writes back a byte it did not read", Base::kLiveStore,
       [](RunRecord& run) { ConfigWrite(run).data[1500] ^= 1U; }, "differs from the record read"},
      {"writes back without the stamp", Base::kLiveStore,
       [](RunRecord& run) { ConfigWrite(run).data[533] = 0; }, "without the version stamp"},
      {"writes part of the record", Base::kLiveStore,
       [](RunRecord& run) { ConfigWrite(run).data.resize(1024); }, "not as its whole record"},
      {"makes a new store with the sample serial", Base::kNewStore,
       [](RunRecord& run) {
         // The serial sits at bytes 195 to 198, low byte first: 4E 61 BC 00 is 0x00BC614E, which
         // is 12345678.
         std::vector<std::uint8_t>& data = ConfigWrite(run).data;
         const std::array<std::uint8_t, 4> sample{0x4E, 0x61, 0xBC, 0x00};
         std::copy(sample.begin(), sample.end(), data.begin() + 195);
       },
       "a new store written with serial 12345678"},
      {"writes a new store with a byte no field sets", Base::kNewStore,
       [](RunRecord& run) { ConfigWrite(run).data[700] = 1; }, "differs from the record read"},
      {"writes a new store with a blank password that differs", Base::kNewStore,
       [](RunRecord& run) { ConfigWrite(run).data[605] ^= 1U; }, "differs from the record read"},
      {"leaves a stray file", Base::kLiveStore,
       [](RunRecord& run) { run.after["DATA/Crustora.BAK"] = {}; },
       "DATA/Crustora.BAK was created"},
      {"shows a box of its own", Base::kSampleRemoved,
       [](RunRecord& run) { run.boxes[1].title = "Done"; }, "none of the system's"},
      {"shows the boxes out of order", Base::kSampleRemoved,
       [](RunRecord& run) {
         run.boxes = {run.boxes.at(1), run.boxes.at(0)};
       },
       "out of order"},
      {"ends without the removal", Base::kLiveStore, [](RunRecord& run) { run.boxes.clear(); },
       "ended without a box of the removal"},
      {"removes a store that is not the sample", Base::kSampleRemoved,
       [](RunRecord& run) { run.before.at("DATA/Crustora.CFG").bytes[195] ^= 1U; },
       "carried serial 12345679"},
      {"asks about a live store's files", Base::kLiveStore,
       [](RunRecord& run) {
         // The question goes in front of the run's own boxes and is answered No, so asking is a
         // violation even where nothing is deleted.
         std::vector<BoxShown> boxes{
             {"Delete File: CrusExtr.DAT", "Confirm", 36, platform::kIdNo, 0}};
         boxes.insert(boxes.end(), run.boxes.begin(), run.boxes.end());
         run.boxes = boxes;
       },
       "the new-store path touched a store"},
      {"takes a live store for a new one after a failed call", Base::kLiveStore,
       [](RunRecord& run) {
         run.fault_fired = true;
         run.log.front().injected = true;
         run.log.front().status = platform::Status::kOther;
         std::vector<BoxShown> boxes{
             {"Delete File: CrusExtr.DAT", "Confirm", 36, platform::kIdNo, 0}};
         boxes.insert(boxes.end(), run.boxes.begin(), run.boxes.end());
         run.boxes = boxes;
       },
       "the new-store path touched a store"},
      {"writes back the old record over the new store's", Base::kNewStore,
       [](RunRecord& run) {
         // The read-back failed, so the last whole read is the old record's.
         const std::string config = run.data_folder + "Crustora.CFG";
         // Searched from the back, as the read-back is the last read of the configuration in the
         // log.
         auto read_back = std::find_if(run.log.rbegin(), run.log.rend(), [&](const FsEvent& e) {
           return e.call == FsCall::kRead && e.path == config;
         });
         read_back->status = platform::Status::kOther;
         // A copy, because the push_back below may move the log's events. It carries over the call
         // and path of the first write.
         FsEvent write_back = ConfigWrite(run);
         write_back.data.assign(2048, 0);
         std::copy_n(run.before.at("DATA/Crustora.CFG").bytes.begin(), 2048,
                     write_back.data.begin());
         // Bytes 532 to 535 hold the version stamp. With it set, the record is a proper write-back
         // of the old one, and what is left to complain of is its place after the new record.
         write_back.data[532] = 0x66;
         write_back.data[533] = 0x66;
         write_back.data[534] = 0x06;
         write_back.data[535] = 0x40;
         // No byte moved, so the tree after the run, which this row leaves alone, need not show
         // this write.
         write_back.transferred = 0;
         run.log.push_back(write_back);
       },
       "over a record written after the last read"},
      {"confirms the removal and deletes nothing", Base::kSampleRemoved,
       [](RunRecord& run) {
         // The tree and the log are both put back, so they agree that nothing was deleted, and the
         // Yes in the boxes stands against them.
         run.after = run.before;
         std::erase_if(run.log, [](const FsEvent& e) { return e.call == FsCall::kDelete; });
       },
       "the confirmed removal left CrusExtr.DAT"},
      {"ends with another exit code", Base::kSampleRemoved,
       [](RunRecord& run) { run.exit_code = 1; }, "exit code 1"},
      {"keeps a write-back that a power cut undid", Base::kLiveStore,
       [](RunRecord& run) { ConfigWrite(run).lost = true; },
       "changed otherwise than by the calls made"},
      {"keeps a deletion that a power cut undid", Base::kSampleRemoved,
       [](RunRecord& run) {
         const std::string config = run.data_folder + "Crustora.CFG";
         // Sets the mark on the configuration's deletion and clears it on the other events. The
         // file stays missing from the tree, though an undone deletion would have left it there.
         for (FsEvent& e : run.log) e.lost = e.call == FsCall::kDelete && e.path == config;
       },
       "changed otherwise than by the calls made"},
      {"leaves a line in the trail where nothing failed", Base::kSampleRemoved,
       [](RunRecord& run) {
         // WritesTrailLine decides which of the two names counts on this platform; the expected
         // complaint speaks of one line, so one of them has to.
         for (const std::string_view call : {"syslog", "OutputDebugStringW"}) {
           if (test::WritesTrailLine(call)) {
             run.sys_log.push_back(test::SysEvent{.call = call, .path = {}});
           }
         }
       },
       "the trail holds 1 line(s) for 0 failure(s)"},
      {"gives the sample back after it was shown removed", Base::kSampleRemoved,
       [](RunRecord& run) {
         run.after["DATA/CrusExtr.DAT"] = run.before.at("DATA/CrusExtr.DAT");
         // The calls on this file are marked as undone to account for its return; what remains is
         // that a box had already told of the removal.
         for (FsEvent& e : run.log) e.lost = e.path == run.data_folder + "CrusExtr.DAT";
       },
       "the sample is back after"},
      {"leaves a deletion half done after it was shown removed", Base::kSampleRemoved,
       [](RunRecord& run) {
         run.fault_fired = true;
         run.after["DATA/.CrusExtr.DAT.5.removing"] = run.before.at("DATA/CrusExtr.DAT");
       },
       "a deletion is half done after"},
      {"keeps a torn record that passes for a whole one", Base::kNewStore,
       [](RunRecord& run) {
         // The new record's first sector, with its serial, over the old one.
         std::vector<std::uint8_t> torn = run.before.at("DATA/Crustora.CFG").bytes;
         // Bytes 0 to 511 come from the new record, the serial at 195 among them, and 512 to 2047
         // stay the old one's. The write is marked lost because it did not reach the disk whole.
         for (FsEvent& e : run.log) {
           if (e.call != FsCall::kWrite || e.path != run.data_folder + "Crustora.CFG") continue;
           e.lost = true;
           std::copy_n(e.data.begin(), 512, torn.begin());
         }
         torn[1500] ^= 1U;  // a byte of the old record's own, where the new has 0
         // The same flip as in torn, which was copied before it, so the tail past the first sector
         // still matches the old record byte for byte.
         run.before.at("DATA/Crustora.CFG").bytes[1500] ^= 1U;
         run.after.at("DATA/Crustora.CFG").bytes = torn;
         run.fault_fired = true;
       },
       "a record written in part passes for a whole one"},
      {"loses the store it said is not the sample", Base::kLiveStore,
       [](RunRecord& run) { run.after.at("DATA/Crustora.CFG").bytes.assign(2048, 0); },
       "the store \"NOT Sample Data\" was shown for is gone"},
      {"leaves a store whose next start stops", Base::kLiveStore,
       [](RunRecord& run) {
         run.next_start = NextStart{{run.boxes.back()}, 1, true};
       },
       "the next start stops"},
      {"leaves a store whose next start sets up none", Base::kNewStore,
       [](RunRecord& run) {
         run.next_start = NextStart{{}, 0, true};
       },
       "the next start sets up no store"},
  };
  for (const Doctored& d : table) {
    RunRecord run = Record(d.base);
    // An untouched run must be free of violations first; otherwise a complaint found below might
    // not stem from the doctoring.
    ASSERT_EQ(Check(run), std::vector<std::string>{}) << d.fault;
    d.doctor(run);
    const std::vector<std::string> violations = Check(run);
    // One matching line is enough, since a single change can break more than one invariant.
    EXPECT_TRUE(
        std::any_of(violations.begin(), violations.end(),
                    [&](const std::string& v) { return v.find(d.complaint) != std::string::npos; }))
        << d.fault << ": " << ::testing::PrintToString(violations);
  }
}

}  // namespace
}  // namespace crustora::invariants
