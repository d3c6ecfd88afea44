#include "Descs/objects/editor/ConvertingFields.h"

#include <cmath>

#include "Descs/descs/Units.h"
#include "Descs/objects/Conversions.h"
#include "Foundation/common/TextConversion.h"

namespace objects {
namespace descriptors {

float PerSecondUnits::Show(float perTick) { return convert::PerTickToPerSecond(perTick); }
float PerSecondUnits::Store(float perSecond, const std::wstring&) { return convert::PerSecondToPerTick(perSecond); }

float SecondUnits::Show(int ticks) { return convert::TicksToSeconds(ticks); }
int SecondUnits::Store(float seconds, const std::wstring& name) {
  // The editor's limits reach the largest float, far past any tick count: such a value is refused
  // rather than converted with an undefined result.
  return convert::SecondsToTicks(seconds, common::WideToNarrow(name).c_str());
}

float DegreeUnits::Show(float radians) { return convert::RadiansToDegrees(radians); }
float DegreeUnits::Store(float degrees, const std::wstring&) { return convert::DegreesToRadians(degrees); }

float* CosFieldDescriptor::GetValue() {
  const double radians = std::acos(static_cast<double>(*static_cast<float*>(data)));
  shown = static_cast<float>(radians * static_cast<double>(descs::DegreesPerRadian));
  return &shown;
}

void CosFieldDescriptor::SetValue(const float& value) {
  const long double radians = static_cast<long double>(value) * static_cast<long double>(descs::RadiansPerDegree);
  *static_cast<float*>(data) = static_cast<float>(std::cos(radians));
}

}  // namespace descriptors
}  // namespace objects
