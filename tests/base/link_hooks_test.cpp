// A hook record is complete only when every member is set, and only records of pointers are
// hook records: a flag or a count beside the pointers would make "every word is non-zero" say
// nothing about the links.
#include "base/link_hooks.h"

#include <gtest/gtest.h>

namespace {
int Answer() { return 42; }
int g_record = 0;

struct Pointers {
  int (*run)() = nullptr;
  int* record = nullptr;
  const char* name = nullptr;
};
struct WithAFlag {
  int (*run)();
  bool enabled;  // with its padding, as many words as a pointer
};
struct WithACount {
  int (*run)();
  uintptr_t count;  // a word of its own, yet no link
};
struct FlagFirst {
  bool enabled;
  int (*run)();
};
struct WithARecord {
  int (*run)();
  struct {
    int* a;
    int b;
  } inner;
};

static_assert(LinkHookRecord<Pointers>);
static_assert(!LinkHookRecord<WithAFlag>);
static_assert(!LinkHookRecord<WithACount>);
static_assert(!LinkHookRecord<FlagFirst>);
static_assert(!LinkHookRecord<WithARecord>);

TEST(LinkHooksTest, CompleteOnlyWithEveryMemberSet) {
  EXPECT_TRUE(LinkHooksComplete(Pointers{Answer, &g_record, "x"}));
  EXPECT_FALSE(LinkHooksComplete(Pointers{Answer, &g_record, nullptr}));
  EXPECT_FALSE(LinkHooksComplete(Pointers{.record = &g_record}));
  EXPECT_FALSE(LinkHooksComplete(Pointers{}));
}

TEST(LinkHooksTest, AMissingLinkAnswersFromTheStandInAndIsNoted) {
  LinkHooks<Pointers> links;
  links.install(Pointers{.run = Answer});
  int standIn = 7;
  EXPECT_EQ(links.get(&Pointers::run)(), 42);
  EXPECT_FALSE(links.standInUsed());
  EXPECT_EQ(&links.ref(&Pointers::record, standIn), &standIn);
  EXPECT_TRUE(links.standInUsed());
  links.install(Pointers{Answer, &g_record, "x"});
  EXPECT_FALSE(links.standInUsed());
}
}  // namespace
