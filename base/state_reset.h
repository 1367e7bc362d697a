// One reset of the state the libraries keep for the whole program: ResetAllState() puts every
// registered module's state back as the firmware's first start finds it. The tests' fixtures
// call it between tests, so that no module's state leaks into the next test.
//
// A module that keeps such state (records, rings, flags, what it is connected to) registers
// its reset once, with an object in the source file that defines that state:
//
//   const StateReset g_stateReset([] { g_myRecord = MyRecord{}; });
//
// A program that links the state then links its registration with it: a static library
// leaves out an object file that nothing references, but then its state is left out as well.
// A reset puts back its own module's state only (what it shares with others, it puts back to
// the same values as they do), so the order in which the modules registered does not matter.
// What a program installs once (the links between the libraries, the block types and what the
// families register with them) and what a test substitutes for what lies beneath (a clock, a
// driver) is no such state and stays.
#pragma once

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

using StateResetFn = void (*)();

class StateReset {
 public:
  // Registers `reset`. There is room for every module of the program; one more stops the
  // program with a message rather than leave a module's state out of the reset.
  explicit StateReset(StateResetFn reset);
};

// Calls every registered reset, in the order they registered.
void ResetAllState();
// How many resets registered.
int RegisteredStateResets();

// Puts a variable back as the program starts with it: destroyed and value-initialised in its
// place (its default member initialisers applied, everything else zero), so that a large
// record is never copied through the stack. An array is renewed element by element.
template <typename T>
void RenewState(T& state) {
  if constexpr (std::is_array_v<T> && std::is_scalar_v<std::remove_all_extents_t<T>>) {
    std::memset(static_cast<void*>(&state), 0, sizeof state);   // value-initialised scalars are zero
  } else if constexpr (std::is_array_v<T>) {
    for (auto& element : state) RenewState(element);
  } else {
    std::destroy_at(&state);
    // A plain record's padding is zero too, as in a fresh process: value-initialisation need
    // not write it.
    if constexpr (std::is_trivially_copyable_v<T>) std::memset(static_cast<void*>(&state), 0, sizeof state);
    ::new (static_cast<void*>(&state)) T();
  }
}
