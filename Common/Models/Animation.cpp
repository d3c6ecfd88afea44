/*
 * Finds the keys on either side of a time and blends them into a pose. Sample settles the ends of
 * the list first, then walks from the cursor and hands the pair to Interpolate.
 */
#include "Models/Animation.h"

#include <algorithm>
#include <cmath>

namespace models {

AnimationKey AnimationKey::Interpolate(const AnimationKey& a, const AnimationKey& b, float f) {
  AnimationKey key;
  key.Translation = a.Translation + (b.Translation - a.Translation) * f;
  key.Rotation = math::Slerp(a.Rotation, b.Rotation, f);
  return key;
}

int AnimationSet::Sample(AnimationKey& out, float t, int cursor) const {
  const int count = static_cast<int>(Keys.size());
  if (count == 0) return 0;
  const AnimationKey* keys = Keys.data();
  // Written as a negation so that a NaN time also ends here, with the first key.
  if (count == 1 || !(t > keys[0].Time)) {
    out = keys[0];
    return 0;
  }
  if (!(t < keys[count - 1].Time)) {
    out = keys[count - 1];
    return count - 1;
  }
  // Here keys[0].Time < t < the last key's Time, so both walks stop inside the list.
  int lower = std::clamp(cursor, 0, count - 1);
  while (keys[lower].Time > t) --lower;
  while (t >= keys[lower + 1].Time) ++lower;
  const AnimationKey& from = keys[lower];
  const AnimationKey& to = keys[lower + 1];
  const float d = t - from.Time;
  if (std::fabs(d) <= math::Epsilon) {
    out = from;
  } else {
    // The walks leave from.Time <= t < to.Time, even past keys of equal time, so the divisor is
    // positive. Keys at 1 and 3 with t = 2 give 1 / 2 = 0.5.
    out = AnimationKey::Interpolate(from, to, d / (to.Time - from.Time));
  }
  return lower;
}

float AnimationTrack::ComputeTrackTime(const std::vector<AnimationSet>& sets) {
  float length = 0.0f;
  for (const AnimationSet& set : sets) {
    const float last = set.Keys.empty() ? 0.0f : set.Keys.back().Time;
    length = std::max(length, last);
  }
  return length;
}

}  // namespace models
