#pragma once

// What both layers' harnesses below the seam (support/system_call_faults.h)
// build on: the line a row of the layer's table has in its harness, and the
// installing and giving back of the hooks, generated for every row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/system_call.h"
#include "support/system_call_faults.h"

namespace crustora::test {

// The failure value of a call whose API fails with all bits set: -1, and
// INVALID_HANDLE_VALUE and INVALID_FILE_ATTRIBUTES on Win32. The others fail
// with 0: a null pointer, FALSE, a length of 0.
inline constexpr std::uintptr_t kAllBits = ~std::uintptr_t{0};

// The errors of a row, as its line lists them.
template <SystemError... Errors>
inline constexpr std::array<SystemError, sizeof...(Errors)> kErrors{Errors...};

// A row of the layer's table as its harness knows it.
struct HookedRow {
  std::string_view name;
  std::uintptr_t failure = kAllBits;  // the value the call fails with
  std::span<const SystemError> errors;
  // A failing call still releases what it closes (a descriptor, a handle).
  bool releases_when_failing = false;
};

// `failure` as the call's result type.
template <typename Result>
Result FailureValue(std::uintptr_t failure) {
  if constexpr (std::is_pointer_v<Result>) {
    return reinterpret_cast<Result>(failure);  // NOLINT(performance-no-int-to-ptr)
  } else {
    return static_cast<Result>(failure);
  }
}

// The errors of the row named `call` among `lines`; empty for no such row.
template <std::size_t N>
std::span<const SystemError> ErrorsIn(const std::array<HookedRow, N>& lines,
                                      std::string_view call) {
  for (const HookedRow& line : lines) {
    if (line.name == call) return line.errors;
  }
  return {};
}

// True when `lines` holds one line a row of the table whose rows are named
// `names`, in the table's order, each with its errors: a harness's list is
// checked against its layer's table when it is built.
template <std::size_t N, std::size_t M>
constexpr bool LinesMatchRows(const std::array<HookedRow, N>& lines,
                              const std::array<std::string_view, M>& names) {
  if (N != M) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (lines[i].name != names[i] || lines[i].errors.empty()) return false;
  }
  return true;
}

// Points every row of `table` at Hooks::Call<Index>, after checking that
// every row is still the system's own; throws std::logic_error, with the
// table as it was, otherwise. That `lines` holds one line a row, in the
// table's order and each with its errors, each harness checks when it is
// built (LinesMatchRows).
template <typename Hooks, typename Table, std::size_t N>
void InstallHooks(Table& table, const std::array<HookedRow, N>& /*lines*/) {
  static_assert(N == platform::CountOfSystemCalls<Table>(),
                "the harness has one line for every row of the table");
  platform::ForEachSystemCall(table, [&](const auto& row) {
    if (row.current != row.real) {
      throw std::logic_error("the row " + std::string(row.name) + " is replaced already");
    }
  });
  [&table]<std::size_t... Index>(std::index_sequence<Index...> /*rows*/) {
    ((std::get<Index>(table.Rows()).current =
          Hooks::template For<Index>(std::get<Index>(table.Rows()).real)),
     ...);
  }
  (std::make_index_sequence<N>());
}

}  // namespace crustora::test
