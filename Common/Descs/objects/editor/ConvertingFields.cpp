#include "Descs/objects/editor/ConvertingFields.h"

#include <cmath>
#include <limits>

#include "Descs/descs/Units.h"
#include "Descs/objects/Conversions.h"
#include "Foundation/common/TextConversion.h"

namespace objects {
namespace descriptors {

namespace {
constexpr float largest = std::numeric_limits<float>::max();
}

// The rows hold the stored field's address in data; the float base is built on no value and then
// pointed at the field, which need not be a float.

template <class T>
SpeedFieldDescriptor<T>::SpeedFieldDescriptor(T* stored, const std::wstring& name)
    : common::FloatFieldDescriptor(nullptr, name, 0.1f, -1.0f, largest) {
  data = stored;
}

template <class T>
float* SpeedFieldDescriptor<T>::GetValue() {
  shown = convert::PerTickToPerSecond(static_cast<float>(*static_cast<T*>(data)));
  return &shown;
}

template <class T>
void SpeedFieldDescriptor<T>::SetValue(const float& value) {
  *static_cast<T*>(data) = static_cast<T>(convert::PerSecondToPerTick(value));
}

template <class T>
TimeFieldDescriptor<T>::TimeFieldDescriptor(T* stored, const std::wstring& name)
    : common::FloatFieldDescriptor(nullptr, name, 0.25f, -1.0f, largest) {
  data = stored;
}

template <class T>
float* TimeFieldDescriptor<T>::GetValue() {
  shown = convert::TicksToSeconds(static_cast<int>(*static_cast<T*>(data)));
  return &shown;
}

template <class T>
void TimeFieldDescriptor<T>::SetValue(const float& value) {
  // The editor's limits reach the largest float, far past any tick count: such a value is refused
  // rather than converted with undefined result.
  *static_cast<T*>(data) = static_cast<T>(convert::SecondsToTicks(value, common::WideToNarrow(name).c_str()));
}

template <class T>
AngleFieldDescriptor<T>::AngleFieldDescriptor(T* stored, const std::wstring& name)
    : common::FloatFieldDescriptor(nullptr, name, 0.25f, -1.0f, largest) {
  data = stored;
}

template <class T>
float* AngleFieldDescriptor<T>::GetValue() {
  shown = convert::RadiansToDegrees(static_cast<float>(*static_cast<T*>(data)));
  return &shown;
}

template <class T>
void AngleFieldDescriptor<T>::SetValue(const float& value) {
  *static_cast<T*>(data) = static_cast<T>(convert::DegreesToRadians(value));
}

CosFieldDescriptor::CosFieldDescriptor(float* stored, const std::wstring& name, float step, float min, float max)
    : common::FloatFieldDescriptor(stored, name, step, min, max) {}

float* CosFieldDescriptor::GetValue() {
  const double radians = std::acos(static_cast<double>(*static_cast<float*>(data)));
  shown = static_cast<float>(radians * static_cast<double>(descs::DegreesPerRadian));
  return &shown;
}

void CosFieldDescriptor::SetValue(const float& value) {
  const long double radians = static_cast<long double>(value) * static_cast<long double>(descs::RadiansPerDegree);
  *static_cast<float*>(data) = static_cast<float>(std::cos(radians));
}

template class SpeedFieldDescriptor<float>;
template class TimeFieldDescriptor<int>;
template class AngleFieldDescriptor<float>;

}  // namespace descriptors
}  // namespace objects
