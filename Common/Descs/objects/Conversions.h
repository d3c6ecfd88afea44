#pragma once
// Descriptors hold times in ticks, speeds and rates per tick and angles in radians; files and scripts
// use seconds, per-second values and degrees. Every product is taken in single precision, so a value
// written and read back keeps its held form.
#include "Descs/descs/Units.h"
#include "Foundation/managers/TimeManager.h"

namespace objects {
namespace convert {

// Seconds to ticks, truncated toward zero; a value that gives no tick count raises a failure naming
// the field.
inline int SecondsToTicks(float seconds, const char* field) {
  return managers::TimeManager::SecondsToTicks(seconds, field);
}
inline float TicksToSeconds(int ticks) { return managers::TimeManager::TicksToSeconds(ticks); }

// A per-second value to its per-tick form and back.
inline float PerSecondToPerTick(float perSecond) { return perSecond * managers::TimeManager::SecondsPerTick; }
inline float PerTickToPerSecond(float perTick) { return perTick * managers::TimeManager::TicksPerSecond; }

inline float DegreesToRadians(float degrees) { return degrees * descs::RadiansPerDegree; }
inline float RadiansToDegrees(float radians) { return radians * descs::DegreesPerRadian; }

// Angles whose negative values mean "none": any negative value is held and shown as -1.
inline float SignedDegreesToRadians(float degrees) { return degrees < 0.0f ? -1.0f : DegreesToRadians(degrees); }
inline float SignedRadiansToDegrees(float radians) { return radians < 0.0f ? -1.0f : RadiansToDegrees(radians); }

}  // namespace convert
}  // namespace objects
