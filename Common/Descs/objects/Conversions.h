#pragma once
// Descriptors hold times in ticks, speeds and rates per tick and angles in radians; files and scripts
// use seconds, per-second values and degrees. Every product is taken in single precision, so a value
// written and read back keeps its held form.

namespace objects {
namespace convert {

constexpr float TicksPerSecond = 10.0f;
constexpr float SecondsPerTick = 0.1f;
constexpr float DegreesPerRadian = 57.2957764f;
constexpr float RadiansPerDegree = 0.0174532924f;

// Seconds to ticks, truncated toward zero.
inline int SecondsToTicks(float seconds) { return static_cast<int>(seconds * TicksPerSecond); }
inline float TicksToSeconds(int ticks) { return static_cast<float>(ticks) * SecondsPerTick; }

// A per-second value to its per-tick form and back.
inline float PerSecondToPerTick(float perSecond) { return perSecond * SecondsPerTick; }
inline float PerTickToPerSecond(float perTick) { return perTick * TicksPerSecond; }

inline float DegreesToRadians(float degrees) { return degrees * RadiansPerDegree; }
inline float RadiansToDegrees(float radians) { return radians * DegreesPerRadian; }

// Angles whose negative values mean "none": any negative value is held and shown as -1.
inline float SignedDegreesToRadians(float degrees) { return degrees < 0.0f ? -1.0f : DegreesToRadians(degrees); }
inline float SignedRadiansToDegrees(float radians) { return radians < 0.0f ? -1.0f : RadiansToDegrees(radians); }

}  // namespace convert
}  // namespace objects
