// The frame's handle of the conclusion's rules: what goes in comes back as the
// same object of the same type, shared by the copies of the handle; asking for
// another type or for a handle holding nothing is refused, never answered with
// an empty rule set.
#include "shell/KnowledgeBaseHandle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvesk::app {
namespace {

struct Rules {
  std::vector<std::string> errors;
  int tables = 0;
};
struct OtherRules {
  int tables = 0;
};

TEST(KnowledgeBaseHandle, GivesBackWhatWasHandedInAsItsOwnType) {
  const KnowledgeBaseHandle h = KnowledgeBaseHandle::of(Rules{{"us0.dta missing"}, 7});
  EXPECT_FALSE(h.empty());
  EXPECT_EQ(h.as<Rules>().tables, 7);
  ASSERT_EQ(h.as<Rules>().errors.size(), 1u);
  EXPECT_EQ(h.as<Rules>().errors[0], "us0.dta missing");
  // A copy shares the one object, so a window's reference stays the state's.
  const KnowledgeBaseHandle copy = h;
  EXPECT_EQ(&copy.as<Rules>(), &h.as<Rules>());
}

TEST(KnowledgeBaseHandle, RefusesAnotherTypeAndAnEmptyHandle) {
  const KnowledgeBaseHandle empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_THROW(empty.as<Rules>(), std::logic_error);
  const KnowledgeBaseHandle h = KnowledgeBaseHandle::of(Rules{});
  EXPECT_THROW(h.as<OtherRules>(), std::logic_error);
  EXPECT_THROW(h.as<int>(), std::logic_error);
  EXPECT_NO_THROW(h.as<Rules>());
}

}  // namespace
}  // namespace talvesk::app
