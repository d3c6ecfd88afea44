#pragma once
// Editor rows over fields kept in simulation units. A descriptor holds speeds per tick, times in whole
// ticks and angles in radians (one angle as its cosine); the editor shows per-second speeds, seconds and
// degrees. Each row converts at every read and write, so the field stays the only truth and the shown
// value is a working copy. To the editor they are plain float rows (type code 2) with step and limits.
#include <string>

#include "Foundation/common/FieldDescriptor.h"

namespace objects {
namespace descriptors {

// A per-tick speed shown per second. Step 0.1, limits -1 to the largest float.
template <class T>
class SpeedFieldDescriptor : public common::FloatFieldDescriptor {
 public:
  SpeedFieldDescriptor(T* stored, const std::wstring& name);

  float* GetValue() override;
  void SetValue(const float& value) override;

  float shown = 0.0f;
};

// A time in ticks shown in seconds. Typed seconds are truncated toward whole ticks; a value that gives
// no tick count (not a number, out of the int range) raises common::failure naming the row and leaves
// the field as it was. Step 0.25, limits -1 to the largest float.
template <class T>
class TimeFieldDescriptor : public common::FloatFieldDescriptor {
 public:
  TimeFieldDescriptor(T* stored, const std::wstring& name);

  float* GetValue() override;
  void SetValue(const float& value) override;

  float shown = 0.0f;
};

// An angle in radians shown in degrees. Step 0.25, limits -1 to the largest float.
template <class T>
class AngleFieldDescriptor : public common::FloatFieldDescriptor {
 public:
  AngleFieldDescriptor(T* stored, const std::wstring& name);

  float* GetValue() override;
  void SetValue(const float& value) override;

  float shown = 0.0f;
};

// A field that holds the cosine of an angle, shown as the angle in degrees.
class CosFieldDescriptor : public common::FloatFieldDescriptor {
 public:
  CosFieldDescriptor(float* stored, const std::wstring& name, float step, float min, float max);

  float* GetValue() override;
  void SetValue(const float& value) override;

  float shown = 0.0f;
};

extern template class SpeedFieldDescriptor<float>;
extern template class TimeFieldDescriptor<int>;
extern template class AngleFieldDescriptor<float>;

}  // namespace descriptors
}  // namespace objects
