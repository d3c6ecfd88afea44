/*
 * Turns names from a model into indices by linear search, where the first match ignoring case wins
 * and -1 means none, and reads animation lengths by such an index.
 */
#include "GameComponents/Model/Model.h"

#include "Foundation/common/CaseFold.h"

namespace models {

bool EqualNoCase(const std::wstring& a, const std::wstring& b) { return common::EqualIgnoringCase(a, b); }

namespace {

int FindName(const std::vector<std::wstring>& names, const std::wstring& name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (EqualNoCase(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int Model::GetLocatorId(const std::wstring& name) const { return FindName(LocatorNames, name); }

int Model::GetAnimationId(const std::wstring& name) const { return FindName(AnimationNames, name); }

int Model::GetFrameGroupId(const std::wstring& name) const { return FindName(FrameGroupNames, name); }

int Model::GetDamageZoneId(const std::wstring& name) const {
  for (std::size_t i = 0; i < DamageZones.size(); ++i) {
    if (EqualNoCase(DamageZones[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

float Model::GetAnimationLength(int n) const {
  // Accepts the -1 of a failed GetAnimationId, giving 0.
  if (n < 0 || static_cast<std::size_t>(n) >= AnimationNames.size()) return 0.0f;
  // The lengths may be fewer than the names: with three names and two lengths, animation 2 gives 0
  // instead of reading past the end.
  return static_cast<std::size_t>(n) < AnimationLengths.size() ? AnimationLengths[n] : 0.0f;
}

}  // namespace models
