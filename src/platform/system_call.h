#pragma once

// Each layer calls the operating system through one table of rows, a row a
// call: the call's name, the function called now and the system's own, as a
// row of SQLite's table of system calls is. The product never changes a row.
// A test replaces rows by name, to make a call fail as the system would at
// any point of a run, and restores them when it is done.
//
// A table is a struct of SystemCall rows whose Rows() ties every row in
// order; ForEachSystemCall, CountOfSystemCalls and the functions by name work
// on any such table, and CheckRows() proves at compile time that Rows() holds
// every row of the struct.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace crustora::platform {

// The parameters of a function pointer, as a tuple type. 32-bit Windows
// calls its API by another convention, which is a type of its own there.
template <typename Pointer>
struct ParametersOf;
template <typename Result, typename... Parameters>
struct ParametersOf<Result (*)(Parameters...)> {
  using Type = std::tuple<Parameters...>;
};
#if defined(_WIN32) && !defined(_WIN64)
template <typename Result, typename... Parameters>
struct ParametersOf<Result(__stdcall*)(Parameters...)> {
  using Type = std::tuple<Parameters...>;
};
#endif

template <typename Pointer, typename Parameters = typename ParametersOf<Pointer>::Type>
struct SystemCall;

// A row takes its call's own parameter types, so an argument converts where
// the call is written, as in a direct call.
template <typename Pointer, typename... Parameters>
struct SystemCall<Pointer, std::tuple<Parameters...>> {
  std::string_view name;
  Pointer current;
  Pointer real;

  decltype(auto) operator()(Parameters... arguments) const { return current(arguments...); }
};

// Calls `visit` with every row of `table`, in the table's order.
template <typename Table, typename Visit>
void ForEachSystemCall(Table& table, Visit&& visit) {
  std::apply([&visit](auto&... row) { (visit(row), ...); }, table.Rows());
}

template <typename Table>
constexpr std::size_t CountOfSystemCalls() {
  return std::tuple_size_v<decltype(std::declval<Table&>().Rows())>;
}

// True when Rows() holds as many rows as the struct has room for: a row added
// to the struct and not to Rows() fails the static_assert that calls this.
template <typename Table>
constexpr bool CheckRows() {
  using AnyRow = SystemCall<void (*)()>;
  return sizeof(Table) == CountOfSystemCalls<Table>() * sizeof(AnyRow);
}

// Whether a row of `table` is named `name`.
template <typename Table>
bool HasSystemCall(Table& table, std::string_view name) {
  bool found = false;
  ForEachSystemCall(table, [&](const auto& row) { found = found || row.name == name; });
  return found;
}

// Points the row named `name` at `function`. False when no row has that name,
// or its calls do not take and give what `function` does.
template <typename Table, typename Function>
bool ReplaceSystemCall(Table& table, std::string_view name, Function function) {
  bool replaced = false;
  ForEachSystemCall(table, [&](auto& row) {
    using Pointer = decltype(row.current);
    if constexpr (std::is_convertible_v<Function, Pointer>) {
      if (row.name == name) {
        row.current = function;
        replaced = true;
      }
    }
  });
  return replaced;
}

// Points the row named `name` back at the system's own function. False when
// no row has that name.
template <typename Table>
bool RestoreSystemCall(Table& table, std::string_view name) {
  bool restored = false;
  ForEachSystemCall(table, [&](auto& row) {
    if (row.name == name) {
      row.current = row.real;
      restored = true;
    }
  });
  return restored;
}

// Points every row back at the system's own function.
template <typename Table>
void RestoreSystemCalls(Table& table) {
  ForEachSystemCall(table, [](auto& row) { row.current = row.real; });
}

}  // namespace crustora::platform
