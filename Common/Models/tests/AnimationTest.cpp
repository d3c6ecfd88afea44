/*
 * Pins down how animation keys are sampled, blended and measured, using small hand-made key sets.
 * Most cases go through AnimationSet::Sample, which takes a time and a cursor, fills a key and
 * returns the cursor for the next call. The remaining tests call Interpolate and ComputeTrackTime
 * directly.
 */
#include <gtest/gtest.h>

#include "Models/Animation.h"
#include "ModelFixtures.h"

namespace {

using models::AnimationKey;
using models::AnimationSet;
using models_test::Key;
using models_test::TurnY;

// Keys at 1, 2 and 4 s moving along x and turning about y.
AnimationSet ThreeKeys() {
  // The gaps are uneven, 1 s and then 2 s, so a blend comes out right only if its fraction is
  // taken from its own pair of keys.
  return {5, {Key(1.0f, math::vec3(0.0f, 0.0f, 0.0f), TurnY(0.0f)), Key(2.0f, math::vec3(2.0f, 0.0f, 0.0f), TurnY(1.0f)),
              Key(4.0f, math::vec3(6.0f, 0.0f, 0.0f), TurnY(2.0f))}};
}

// Rotations are compared component by component, so a quaternion and its negation count as
// different although they turn alike.
void ExpectKey(const AnimationKey& actual, const AnimationKey& expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.Time, expected.Time, tolerance);
  EXPECT_TRUE(actual.Translation.Equals(expected.Translation, tolerance));
  EXPECT_NEAR(actual.Rotation.x, expected.Rotation.x, tolerance);
  EXPECT_NEAR(actual.Rotation.y, expected.Rotation.y, tolerance);
  EXPECT_NEAR(actual.Rotation.z, expected.Rotation.z, tolerance);
  EXPECT_NEAR(actual.Rotation.w, expected.Rotation.w, tolerance);
}

TEST(AnimationSet, SamplesKeysAndBlendsBetweenThem) {
  const AnimationSet set = ThreeKeys();
  struct Case {
    const char* what;
    float t;
    int cursor;
    AnimationKey expected;  // Time 0 where the pose is blended
    int newCursor;
  };
  // The expected cursor is the key at or before the time, held to the first or last key outside
  // the range. At 3 s, halfway between the keys at 2 s and 4 s, x is 2 + 4 / 2 = 4, the turn is
  // 1.5 and the cursor is 1, whichever cursor went in.
  const Case cases[] = {
      {"before the first key: the first key", 0.25f, 0, set.Keys[0], 0},
      {"at the first key", 1.0f, 2, set.Keys[0], 0},
      {"at a key: that key whole", 2.0f, 0, set.Keys[1], 1},
      {"within epsilon after a key: that key", 2.0f + math::Epsilon / 2.0f, 0, set.Keys[1], 1},
      {"halfway: midpoint and half the turn", 1.5f, 0, Key(0.0f, math::vec3(1.0f, 0.0f, 0.0f), TurnY(0.5f)), 0},
      {"a cursor past the time walks back", 3.0f, 2, Key(0.0f, math::vec3(4.0f, 0.0f, 0.0f), TurnY(1.5f)), 1},
      {"a cursor outside the keys", 3.0f, 57, Key(0.0f, math::vec3(4.0f, 0.0f, 0.0f), TurnY(1.5f)), 1},
      {"a negative cursor", 3.0f, -3, Key(0.0f, math::vec3(4.0f, 0.0f, 0.0f), TurnY(1.5f)), 1},
      {"at the last key", 4.0f, 1, set.Keys[2], 2},
      {"after the last key: the last key", 9.0f, 0, set.Keys[2], 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnimationKey out;
    EXPECT_EQ(set.Sample(out, c.t, c.cursor), c.newCursor);
    ExpectKey(out, c.expected);
  }
}

TEST(AnimationSet, JustBeforeAKeyBlendsTowardsIt) {
  const AnimationSet set = ThreeKeys();
  AnimationKey out;
  // At 1.99 s the fraction is 0.99, so x is 0.99 * 2 = 1.98. The cursor stays on key 0, and the
  // Time of 0 shows a blend rather than key 1 itself.
  EXPECT_EQ(set.Sample(out, 2.0f - 0.01f, 0), 0);
  EXPECT_EQ(out.Time, 0.0f);
  EXPECT_NEAR(out.Translation.x, 1.98f, 1e-5f);
}

TEST(AnimationSet, ASingleKeyHoldsAtEveryTimeAndNoKeyLeavesTheDefault) {
  const AnimationSet single{0, {Key(3.0f, math::vec3(1.0f, 2.0f, 3.0f), TurnY(1.0f))}};
  for (const float t : {-1.0f, 0.0f, 3.0f, 100.0f}) {
    AnimationKey out;
    // Cursor 4 lies beyond the only key and must come back as 0.
    EXPECT_EQ(single.Sample(out, t, 4), 0);
    ExpectKey(out, single.Keys[0]);
  }
  const AnimationSet empty;
  AnimationKey out;
  // Preset to a value no sampling would produce, so that any write by the empty set would show.
  out.Translation = math::vec3(7.0f, 7.0f, 7.0f);
  EXPECT_EQ(empty.Sample(out, 1.0f, 0), 0);
  EXPECT_EQ(out.Translation, math::vec3(7.0f, 7.0f, 7.0f));
}

TEST(AnimationSet, KeysOfOneTimeNeverDivideByZero) {
  // Keys 1 and 2 share the time 1 s, an interval of length zero. At 1.5 s the blend must run from
  // the later of them, x = 5, halfway to 0, giving 2.5; starting from the earlier one would give
  // 0.5.
  const AnimationSet set{0, {Key(0.0f, math::vec3(), TurnY(0.0f)), Key(1.0f, math::vec3(1.0f, 0.0f, 0.0f), TurnY(0.0f)),
                             Key(1.0f, math::vec3(5.0f, 0.0f, 0.0f), TurnY(0.0f)), Key(2.0f, math::vec3(), TurnY(0.0f))}};
  AnimationKey out;
  set.Sample(out, 1.5f, 0);
  EXPECT_TRUE(std::isfinite(out.Translation.x));
  EXPECT_NEAR(out.Translation.x, 2.5f, 1e-5f);
}

TEST(AnimationKey, InterpolatesTranslationLinearlyAndRotationBySlerp) {
  const AnimationKey a = Key(1.0f, math::vec3(0.0f, 2.0f, 0.0f), TurnY(0.0f));
  const AnimationKey b = Key(3.0f, math::vec3(4.0f, 2.0f, -8.0f), TurnY(2.0f));
  const AnimationKey quarter = AnimationKey::Interpolate(a, b, 0.25f);
  // A blended key carries Time 0, not the 1.5 s that lies a quarter of the way from 1 to 3.
  EXPECT_EQ(quarter.Time, 0.0f);
  EXPECT_TRUE(quarter.Translation.Equals(math::vec3(1.0f, 2.0f, -2.0f)));
  const math::quaternion expected = math::Slerp(a.Rotation, b.Rotation, 0.25f);
  EXPECT_EQ(quarter.Rotation, expected);
}

TEST(AnimationTrack, TrackTimeIsTheLatestLastKey) {
  EXPECT_EQ(models::AnimationTrack::ComputeTrackTime({}), 0.0f);
  // The sets end at 4 s, nowhere (no keys) and 6.5 s, so the latest end wins and the empty set
  // adds nothing.
  const std::vector<AnimationSet> sets = {ThreeKeys(), AnimationSet{}, {1, {Key(6.5f, math::vec3(), TurnY(0.0f))}}};
  EXPECT_EQ(models::AnimationTrack::ComputeTrackTime(sets), 6.5f);
  // A last key before zero does not pull the track time below 0.
  const std::vector<AnimationSet> early = {{1, {Key(-2.0f, math::vec3(), TurnY(0.0f))}}};
  EXPECT_EQ(models::AnimationTrack::ComputeTrackTime(early), 0.0f);
}

}  // namespace
