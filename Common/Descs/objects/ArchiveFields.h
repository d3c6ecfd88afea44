#pragma once
// Helpers for serialize members that read and write with one template: a field whose file form
// differs from its held form, a duration held in ticks, and an entry of old files that is read and
// dropped.
#include <boost/serialization/nvp.hpp>

#include "Descs/objects/Conversions.h"

namespace objects {

// Writes toFile(held) under the name; on loading, held = fromFile(file value).
template <class Archive, class Held, class ToFile, class FromFile>
void ConvertedField(Archive& ar, const char* name, Held& held, ToFile toFile, FromFile fromFile) {
  auto fileValue = toFile(held);
  ar& boost::serialization::make_nvp(name, fileValue);
  if (Archive::is_loading::value) held = fromFile(fileValue);
}

// A duration held in ticks and stored in seconds.
template <class Archive>
void TimeField(Archive& ar, const char* name, int& ticks) {
  ConvertedField(ar, name, ticks, convert::TicksToSeconds,
                 [name](float seconds) { return convert::SecondsToTicks(seconds, name); });
}

template <class Archive>
void PerSecondField(Archive& ar, const char* name, float& perTick) {
  ConvertedField(ar, name, perTick, convert::PerTickToPerSecond, convert::PerSecondToPerTick);
}

template <class Archive>
void DegreesField(Archive& ar, const char* name, float& radians) {
  ConvertedField(ar, name, radians, convert::RadiansToDegrees, convert::DegreesToRadians);
}

// Angles of which every negative value means "none".
template <class Archive>
void SignedDegreesField(Archive& ar, const char* name, float& radians) {
  ConvertedField(ar, name, radians, convert::SignedRadiansToDegrees, convert::SignedDegreesToRadians);
}

// Reads an entry that only old files hold and forgets it.
template <class T, class Archive>
void DroppedField(Archive& ar, const char* name) {
  T scratch{};
  ar& boost::serialization::make_nvp(name, scratch);
}

}  // namespace objects
