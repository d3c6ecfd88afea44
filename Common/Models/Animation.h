#pragma once
// A model's skeletal animations: per track, one list of keys per animated bone. Sampling a set at a
// time gives the bone's local translation and rotation; it starts its key search from the caller's
// cursor (the key used last frame), so a running animation costs a step or two per bone and frame.
// The records belong to the immutable model; sampling writes only the caller's key and cursor.
#include <string>
#include <vector>

#include "Foundation/math/Quaternion.h"
#include "Foundation/math/Vector.h"

namespace models {

struct AnimationKey {
  float Time = 0.0f;  // seconds from the start of the track
  math::vec3 Translation;
  math::quaternion Rotation;

  // The key between a and b at fraction f (0 gives a, 1 gives b): translation blended linearly,
  // rotation by Slerp. Time stays 0.
  static AnimationKey Interpolate(const AnimationKey& a, const AnimationKey& b, float f);

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// The keys of one bone, in ascending Time.
struct AnimationSet {
  int Target = 0;  // bone id
  std::vector<AnimationKey> Keys;

  // Writes the pose at time t into `out` and returns the new cursor (the key at or before t). The
  // caller fills `out` with a default key first: a set without keys leaves it as it is. Before the
  // first key the first key holds, after the last key the last one; a time at a key, or later than
  // it by at most math::Epsilon, copies that key whole (Time included); between keys the pose is
  // blended. Any cursor is accepted; one from the last call makes the search short.
  int Sample(AnimationKey& out, float t, int cursor) const;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

struct AnimationTrack {
  std::wstring Name;
  float TrackTime = -1.0f;  // length in seconds of game time
  std::vector<AnimationSet> Sets;
  bool Loop = false;

  // The latest last key among the sets, from 0; a set without keys counts as 0. Old files store no
  // length and get this one.
  static float ComputeTrackTime(const std::vector<AnimationSet>& sets);

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

struct Animation {
  std::vector<AnimationTrack> Tracks;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

}  // namespace models
