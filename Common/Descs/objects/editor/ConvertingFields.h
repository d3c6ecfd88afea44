#pragma once
// Editor rows over fields kept in simulation units. A descriptor holds speeds per tick, times in whole
// ticks and angles in radians (one angle as its cosine); the editor shows per-second speeds, seconds and
// degrees. Each row converts at every read and write, so the field stays the only truth and the shown
// value is a working copy. To the editor they are plain float rows (type code 2) with step and limits.
#include <limits>
#include <string>

#include "Foundation/common/FieldDescriptor.h"

namespace objects {
namespace descriptors {

// A row over a stored T shown as a float through the conversion pair of Units:
// Units::Show(stored) and Units::Store(shown, row name). Limits -1 to the largest float.
template <class T, class Units>
class ConvertedFieldDescriptor : public common::FloatFieldDescriptor {
 public:
  ConvertedFieldDescriptor(T* stored, const std::wstring& name, float step)
      : common::FloatFieldDescriptor(nullptr, name, step, -1.0f, std::numeric_limits<float>::max()) {
    data = stored;  // the stored field need not be a float
  }

  float* GetValue() override {
    shown = Units::Show(*static_cast<T*>(data));
    return &shown;
  }
  void SetValue(const float& value) override { *static_cast<T*>(data) = Units::Store(value, name); }

  float shown = 0.0f;
};

struct PerSecondUnits {
  static float Show(float perTick);
  static float Store(float perSecond, const std::wstring& name);
};

// Typed seconds are truncated toward whole ticks; a value that gives no tick count (not a number, out of
// the int range) raises common::failure naming the row and leaves the field as it was.
struct SecondUnits {
  static float Show(int ticks);
  static int Store(float seconds, const std::wstring& name);
};

struct DegreeUnits {
  static float Show(float radians);
  static float Store(float degrees, const std::wstring& name);
};

// A per-tick speed shown per second; step 0.1.
template <class T>
class SpeedFieldDescriptor : public ConvertedFieldDescriptor<T, PerSecondUnits> {
 public:
  SpeedFieldDescriptor(T* stored, const std::wstring& name)
      : ConvertedFieldDescriptor<T, PerSecondUnits>(stored, name, 0.1f) {}
};

// A time in ticks shown in seconds; step 0.25.
template <class T>
class TimeFieldDescriptor : public ConvertedFieldDescriptor<T, SecondUnits> {
 public:
  TimeFieldDescriptor(T* stored, const std::wstring& name)
      : ConvertedFieldDescriptor<T, SecondUnits>(stored, name, 0.25f) {}
};

// An angle in radians shown in degrees; step 0.25.
template <class T>
class AngleFieldDescriptor : public ConvertedFieldDescriptor<T, DegreeUnits> {
 public:
  AngleFieldDescriptor(T* stored, const std::wstring& name)
      : ConvertedFieldDescriptor<T, DegreeUnits>(stored, name, 0.25f) {}
};

// A field that holds the cosine of an angle, shown as the angle in degrees, with the limits its table
// gives.
class CosFieldDescriptor : public common::FloatFieldDescriptor {
 public:
  CosFieldDescriptor(float* stored, const std::wstring& name, float step, float min, float max)
      : common::FloatFieldDescriptor(stored, name, step, min, max) {}

  float* GetValue() override;
  void SetValue(const float& value) override;

  float shown = 0.0f;
};

}  // namespace descriptors
}  // namespace objects
