// The links a library reaches other libraries through, as a program's start installs them:
// each call through a link that is not installed answers from the library's stand-in and notes
// that it did, so that a program that forgot to install its links is noticed.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace link_hooks_detail {
// Converts to any object or function pointer, and to nothing else: not to bool, an integer or
// a record (a template conversion to T* deduces nothing for those).
struct AnyPointer {
  template <typename T>
  constexpr operator T*() const {
    return nullptr;
  }
};

// True when a record of this size in words is initialised member by member from pointers: its
// members, in order, up to its last word, are all pointers.
template <typename Hooks, std::size_t... Word>
constexpr bool InitialisedFromPointers(std::index_sequence<Word...>) {
  return requires { Hooks{((void)Word, AnyPointer{})...}; };
}
}  // namespace link_hooks_detail

// A hook record: an aggregate whose members are all pointers (to records or to functions), one
// word each, so that a member left null is a word of zero. A member of another kind (a flag, a
// count) is refused where the record is checked, with its padding.
template <typename Hooks>
concept LinkHookRecord =
    std::is_aggregate_v<Hooks> && std::is_trivially_copyable_v<Hooks> &&
    sizeof(Hooks) % sizeof(uintptr_t) == 0 &&
    link_hooks_detail::InitialisedFromPointers<Hooks>(
        std::make_index_sequence<sizeof(Hooks) / sizeof(uintptr_t)>());

// True when every member of a hook record is set.
template <typename Hooks>
bool LinkHooksComplete(const Hooks& hooks) {
  static_assert(LinkHookRecord<Hooks>, "a hook record holds only pointers");
  uintptr_t words[sizeof(Hooks) / sizeof(uintptr_t)];
  std::memcpy(words, &hooks, sizeof hooks);
  for (uintptr_t w : words)
    if (w == 0) return false;
  return true;
}

template <typename Hooks>
class LinkHooks {
 public:
  // Installs the links (null members keep the stand-ins) and forgets the stand-ins used.
  void install(const Hooks& hooks) {
    hooks_ = hooks;
    standInUsed_ = false;
  }
  // True when a stand-in served a call since the last install (or the one reset).
  bool standInUsed() const { return standInUsed_; }
  // Forgets the stand-ins used, as the one reset of the state does; the links stay.
  void forgetStandIns() { standInUsed_ = false; }

  // The installed link (a pointer or a function), or null with the stand-in noted.
  template <typename T>
  T get(T Hooks::*member) {
    T link = hooks_.*member;
    if (!link) standInUsed_ = true;
    return link;
  }
  // What an installed record link points to, or the stand-in.
  template <typename T, typename U>
  T& ref(T* Hooks::*member, U& standIn) {
    T* link = get(member);
    return link ? *link : standIn;
  }

 private:
  Hooks hooks_;
  bool standInUsed_ = false;
};
