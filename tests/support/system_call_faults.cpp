#include "support/system_call_faults.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace crustora::test {

namespace {

// Every row has its errors in the layer's harness, which checks that when it
// starts: a name without them is no row's.
void RequireRow(std::string_view call) {
  if (ErrorsOf(call).empty()) {
    throw std::invalid_argument("no system call named \"" + std::string(call) + "\"");
  }
}

}  // namespace

std::string Describe(const SysFault& fault) {
  return "system call " +
         (fault.call.has_value() ? std::string(*fault.call) + " #" : std::string("#")) +
         std::to_string(fault.occurrence) + (fault.call.has_value() ? "" : " of any kind") +
         " fails with " + ErrorName(fault.error);
}

SystemCallFaults::SystemCallFaults() {
  if (active_ != nullptr) throw std::logic_error("one SystemCallFaults at a time");
  InstallHooks();
  active_ = this;
}

SystemCallFaults::~SystemCallFaults() {
  RestoreRows();
  active_ = nullptr;
}

void SystemCallFaults::Arm(const SysFault& fault) {
  if (fault.call.has_value()) RequireRow(*fault.call);
  counter_.Arm(fault);
}

void SystemCallFaults::SetCallLimit(std::size_t limit) {
  counter_.SetCallLimit(limit,
                        SysFault{.call = std::nullopt, .occurrence = 0, .error = kLimitError});
}

std::size_t SystemCallFaults::calls(std::string_view call) const {
  RequireRow(call);
  return counter_.calls(call);
}

std::optional<SystemError> SystemCallFaults::Begin(std::string_view call,
                                                   std::filesystem::path path) {
  const std::optional<SysFault> fault =
      counter_.Count(SysEvent{.call = call, .path = std::move(path)});
  if (!fault.has_value()) return std::nullopt;
  SysEvent& event = counter_.last();
  event.failed = true;
  event.error = fault->error;
  return fault->error;
}

void SystemCallFaults::End(bool failed, SystemError error) {
  SysEvent& event = counter_.last();
  event.failed = failed;
  event.error = failed ? error : 0;
}

}  // namespace crustora::test
