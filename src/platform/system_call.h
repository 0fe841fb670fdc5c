#pragma once

// Each layer calls the operating system through one table of rows, a row a
// call: the call's name, the function called now and the system's own, as a
// row of SQLite's table of system calls is. The product never changes a row.
// A test replaces rows by name, to make a call fail as the system would at
// any point of a run, and restores them when it is done. Every call through
// a row is noted (LastCallMade), so that the layer can name the call that
// failed when it reports the failure.
//
// A layer writes its calls as one list, a macro that gives each row to the
// macro it is passed, ROW(name, function, type): the row's name (its field,
// and the name a test replaces it by), the system's function it calls, and
// the call's type. CRUSTORA_SYSTEM_CALL_TABLE makes the table from the list:
// the struct of its rows, Rows() tying them in order, and the rows' names;
// CRUSTORA_SYSTEM_CALL_ROWS the rows that fill it. ForEachSystemCall,
// CountOfSystemCalls and the functions by name work on any such table.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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

// What the call made last through a table was made on, which a layer's
// trail names when it reports a failure: the row's name, the first argument
// that is a path in the system's own form, or else a first argument that is
// a descriptor (an int) or a handle (a void*). The path is copied into room
// of its own, so that noting a call allocates nothing; a longer one is cut.
struct CallMade {
  using Char = std::filesystem::path::value_type;
  static constexpr std::size_t kRoom = 4096;

  std::string_view name;
  std::array<Char, kRoom> path_room{};
  std::size_t path_length = 0;
  std::optional<std::uintptr_t> handle;

  std::basic_string_view<Char> path() const { return {path_room.data(), path_length}; }
};

// The one note of the process, which runs on one thread.
CallMade& LastCallMade();

template <typename First, typename... Rest>
void NoteCall(std::string_view name, First first, Rest... rest) {
  using Native = const CallMade::Char*;
  CallMade& made = LastCallMade();
  made.name = name;
  made.path_length = 0;
  made.handle.reset();
  bool found = false;
  const auto take = [&made, &found](auto argument) {
    if constexpr (std::is_same_v<decltype(argument), Native>) {
      if (found || argument == nullptr) return;
      found = true;
      const std::basic_string_view<CallMade::Char> path(argument);
      made.path_length = std::min(path.size(), made.path_room.size());
      std::copy_n(path.begin(), made.path_length, made.path_room.begin());
    }
  };
  take(first);
  (take(rest), ...);
  if constexpr (std::is_same_v<First, int>) {
    if (!found) made.handle = static_cast<std::uintptr_t>(first);
  } else if constexpr (std::is_same_v<First, void*>) {
    if (!found) made.handle = reinterpret_cast<std::uintptr_t>(first);
  }
}

template <typename Pointer, typename Parameters = typename ParametersOf<Pointer>::Type>
struct SystemCall;

// A row takes its call's own parameter types, so an argument converts where
// the call is written, as in a direct call.
template <typename Pointer, typename... Parameters>
struct SystemCall<Pointer, std::tuple<Parameters...>> {
  std::string_view name;
  Pointer current;
  Pointer real;

  // Notes the call (LastCallMade), then makes it.
  decltype(auto) operator()(Parameters... arguments) const {
    NoteCall(name, arguments...);
    return current(arguments...);
  }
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

// The table of the calls LIST names: struct SystemCalls, a row a call, with
// Rows(), and kSystemCallNames, the rows' names in the table's order, for a
// harness to check its own list against when it is built.
#define CRUSTORA_SYSTEM_CALL_TABLE(LIST)                                                   \
  struct SystemCalls {                                                                     \
    LIST(CRUSTORA_SYSTEM_CALL_FIELD_)                                                      \
    auto Rows() { return std::tuple_cat(std::tuple<>() LIST(CRUSTORA_SYSTEM_CALL_TIE_)); } \
  };                                                                                       \
  inline constexpr std::array kSystemCallNames { LIST(CRUSTORA_SYSTEM_CALL_NAME_) }

// The rows of that table as the system has them, each named as its field and
// calling the system's own function: SystemCalls table{CRUSTORA_SYSTEM_CALL_ROWS(LIST)}.
#define CRUSTORA_SYSTEM_CALL_ROWS(LIST) LIST(CRUSTORA_SYSTEM_CALL_ROW_)

#define CRUSTORA_SYSTEM_CALL_FIELD_(name, function, ...) \
  ::crustora::platform::SystemCall<__VA_ARGS__> name;
#define CRUSTORA_SYSTEM_CALL_TIE_(name, function, ...) , std::tie(name)
#define CRUSTORA_SYSTEM_CALL_NAME_(name, function, ...) std::string_view(#name),
#define CRUSTORA_SYSTEM_CALL_ROW_(name, function, ...) .name = {#name, function, function},
