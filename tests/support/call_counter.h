#pragma once

// The one counting harness of the tests. It is used at the file-system seam
// (support/fault_injection.h) and below it, on the rows of each layer's table
// of system calls (support/system_call_faults.h). Every call is counted by
// its kind and logged, so a test can run once to learn that a run makes N
// calls, then fail call 1, 2, ..., N in turn: the N-th call of one kind, or
// of any kind.
//
// `Event` is what a harness logs of one call; it has a `call` member, the
// call's kind, and an `injected` one. `Fault` is what it can inject; it has
// `call`, a std::optional of the kind (empty: any kind), and `occurrence`,
// counted from 1 (0 fails nothing). The rest of either is the harness's own.

#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace crustora::test {

// While one lives, the calls made are the test harness's own bookkeeping,
// not the program's: a harness below the seam, which such calls reach, asks
// active() first and neither counts nor fails them.
class HarnessCalls {
 public:
  HarnessCalls() { ++depth_; }
  ~HarnessCalls() { --depth_; }
  HarnessCalls(const HarnessCalls&) = delete;
  HarnessCalls& operator=(const HarnessCalls&) = delete;
  HarnessCalls(HarnessCalls&&) = delete;
  HarnessCalls& operator=(HarnessCalls&&) = delete;
  static bool active() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};

template <typename Event, typename Fault>
class CallCounter {
 public:
  using Kind = decltype(Event::call);

  // Arms one fault, replacing any earlier one; counting goes on.
  void Arm(const Fault& fault) {
    fault_ = fault;
    fired_ = false;
  }
  // Forgets the fault, the counts, the log and the limit's being reached.
  void Reset() {
    fault_.reset();
    fired_ = false;
    limit_reached_ = false;
    per_call_.clear();
    log_.clear();
  }
  // After `limit` calls every further call gets `failure` (a run that does
  // not end is caught instead of hanging the test). 0: no limit.
  void SetCallLimit(std::size_t limit, Fault failure) {
    limit_ = limit;
    limit_failure_ = std::move(failure);
  }

  // Counts and logs one call; the fault to inject into it, when it is the
  // armed fault's call or a call past the limit.
  std::optional<Fault> Count(Event event) {
    const Kind call = event.call;
    const std::size_t kind_count = ++per_call_[call];
    Event& logged = log_.emplace_back(std::move(event));
    if (limit_ != 0 && log_.size() > limit_) {
      limit_reached_ = true;
      logged.injected = true;
      return limit_failure_;
    }
    if (!fault_.has_value() || fired_ || fault_->occurrence == 0) return std::nullopt;
    const bool kind_matches = !fault_->call.has_value() || *fault_->call == call;
    const std::size_t position = fault_->call.has_value() ? kind_count : log_.size();
    if (!kind_matches || position != fault_->occurrence) return std::nullopt;
    fired_ = true;
    logged.injected = true;
    return fault_;
  }

  std::size_t calls() const { return log_.size(); }
  std::size_t calls(const Kind& call) const {
    const auto it = per_call_.find(call);
    return it == per_call_.end() ? 0 : it->second;
  }
  const std::vector<Event>& log() const { return log_; }
  // The event of the call counted last; only after a call was counted.
  Event& last() { return log_.back(); }
  // The event of the call counted at `index`, from 0.
  Event& at(std::size_t index) { return log_.at(index); }
  bool fired() const { return fired_; }
  bool limit_reached() const { return limit_reached_; }

 private:
  std::optional<Fault> fault_;
  bool fired_ = false;
  std::size_t limit_ = 0;
  Fault limit_failure_{};
  bool limit_reached_ = false;
  std::map<Kind, std::size_t> per_call_;
  std::vector<Event> log_;
};

}  // namespace crustora::test
