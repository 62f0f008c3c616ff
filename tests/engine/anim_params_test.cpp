/*
 * Checks a table of named parameters of four kinds: bool, float, integer and trigger. Each test
 * builds its own filled table and then calls setters and getters on it, so no state passes between
 * tests. Failure shows in return values: a refused write gives false and changes nothing, and a
 * read that finds no match gives false or zero. The last test covers a second route to bools,
 * where an id is looked up by name once and then used for writes.
 */
#include "engine/anim_params.h"

#include <gtest/gtest.h>

namespace sy {
namespace {

// Declares one name of each kind. The defaults (true, 1.5 and 2) differ from what a failed read
// returns (false, 0 and 0), so a lost default shows up. EXPECT is used because ASSERT cannot
// appear in a function that returns a value.
AnimParams MakeParams() {
  AnimParams params;
  EXPECT_TRUE(params.DeclareBool("Walk", true));
  EXPECT_TRUE(params.DeclareFloat("Speed", 1.5f));
  EXPECT_TRUE(params.DeclareInteger("Carry", 2));
  EXPECT_TRUE(params.DeclareTrigger("Throw"));
  return params;
}

TEST(AnimParams, DeclaredNamesStartAtDefaultsAndTakeValues) {
  AnimParams params = MakeParams();
  EXPECT_TRUE(params.GetBool("Walk"));
  EXPECT_FLOAT_EQ(params.GetFloat("Speed"), 1.5f);
  EXPECT_EQ(params.GetInteger("Carry"), 2);
  // A trigger can be read as a bool and starts unset.
  EXPECT_FALSE(params.GetBool("Throw"));

  EXPECT_TRUE(params.SetBool("Walk", false));
  EXPECT_TRUE(params.SetFloat("Speed", 3.0f));
  EXPECT_TRUE(params.SetInteger("Carry", 5));
  EXPECT_FALSE(params.GetBool("Walk"));
  EXPECT_FLOAT_EQ(params.GetFloat("Speed"), 3.0f);
  EXPECT_EQ(params.GetInteger("Carry"), 5);
}

TEST(AnimParams, UndeclaredAndMismatchedNamesAreIgnored) {
  AnimParams params = MakeParams();
  EXPECT_FALSE(params.SetBool("Run", true));
  EXPECT_FALSE(params.SetTrigger("Jump"));
  EXPECT_FALSE(params.Has("Run"));
  EXPECT_FALSE(params.GetBool("Run"));
  EXPECT_EQ(params.GetFloat("Run"), 0.0f);
  EXPECT_EQ(params.GetInteger("Run"), 0);
  // The refused writes above must not have added Run or Jump to the four declared names.
  EXPECT_EQ(params.Count(), 4u);

  // A setter of the wrong kind leaves the value alone; a wrong-kind read is 0.
  EXPECT_FALSE(params.SetFloat("Carry", 9.0f));
  // GetBool can read a trigger, but SetBool may not write one; only the trigger calls change it.
  EXPECT_FALSE(params.SetBool("Throw", true));
  EXPECT_EQ(params.GetInteger("Carry"), 2);
  EXPECT_FALSE(params.GetBool("Throw"));
  EXPECT_EQ(params.GetFloat("Carry"), 0.0f);
  EXPECT_EQ(params.KindOf("Carry"), AnimParamKind::Integer);
  EXPECT_EQ(params.KindOf("Run"), std::nullopt);
}

TEST(AnimParams, DuplicateDeclarationKeepsTheFirst) {
  AnimParams params = MakeParams();
  EXPECT_FALSE(params.DeclareFloat("Walk", 4.0f));
  EXPECT_EQ(params.KindOf("Walk"), AnimParamKind::Bool);
  EXPECT_TRUE(params.GetBool("Walk"));
}

TEST(AnimParams, TriggerIsConsumedOnceAndCanBeReset) {
  AnimParams params = MakeParams();
  EXPECT_FALSE(params.ConsumeTrigger("Throw"));
  EXPECT_TRUE(params.SetTrigger("Throw"));
  EXPECT_TRUE(params.GetBool("Throw"));  // peeking does not consume
  EXPECT_TRUE(params.ConsumeTrigger("Throw"));
  EXPECT_FALSE(params.ConsumeTrigger("Throw"));

  params.SetTrigger("Throw");
  EXPECT_TRUE(params.ResetTrigger("Throw"));
  EXPECT_FALSE(params.ConsumeTrigger("Throw"));
  EXPECT_FALSE(params.ConsumeTrigger("Walk"));  // not a trigger
  EXPECT_TRUE(params.GetBool("Walk"));
}

TEST(AnimParams, BoolIdSetsTheSameParameterAsTheName) {
  AnimParams params = MakeParams();
  const AnimParamId walk = params.BoolId("Walk");
  // Later declarations do not move earlier ids.
  EXPECT_TRUE(params.DeclareBool("Sit"));
  // The id was taken before Sit was declared, so this write shows that it still refers to Walk.
  EXPECT_TRUE(params.SetBool(walk, false));
  EXPECT_FALSE(params.GetBool("Walk"));
  EXPECT_TRUE(params.SetBool(params.BoolId("Sit"), true));
  EXPECT_TRUE(params.GetBool("Sit"));
  EXPECT_TRUE(params.SetBool(walk, true));
  EXPECT_TRUE(params.GetBool("Walk"));

  // Undeclared names and other kinds give an empty id, which sets nothing.
  for (const char* name : {"Run", "Speed", "Carry", "Throw"}) {
    const AnimParamId id = params.BoolId(name);
    EXPECT_EQ(id, AnimParamId{}) << name;
    EXPECT_FALSE(params.SetBool(id, true)) << name;
    EXPECT_EQ(params.BoolSlot(id), nullptr) << name;
  }
  // A slot writes the same parameter as its id.
  *params.BoolSlot(walk) = false;
  EXPECT_FALSE(params.GetBool("Walk"));
  EXPECT_FALSE(params.GetBool("Throw"));
  EXPECT_FLOAT_EQ(params.GetFloat("Speed"), 1.5f);
  EXPECT_EQ(params.GetInteger("Carry"), 2);
  // An id from a larger set of parameters is out of range here.
  EXPECT_FALSE(MakeParams().SetBool(params.BoolId("Sit"), true));
}

}  // namespace
}  // namespace sy
