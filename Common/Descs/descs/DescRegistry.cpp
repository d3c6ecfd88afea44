/*
 * Keeps a single process-wide list of descriptor classes, sorted by class name. Registration
 * inserts in place, while the two lookups scan the list and return pointers into it, which a later
 * registration can invalidate.
 */
#include "Descs/descs/DescRegistry.h"

#include <algorithm>

namespace descs {

namespace {
// Filled by static registrars before main, so it must exist before its first use.
std::vector<DescClassInfo>& Registry() {
  static std::vector<DescClassInfo> registry;
  return registry;
}
}  // namespace

void RegisterDescClass(const std::wstring& className, const std::wstring& exportKey, DescFactory factory) {
  auto& registry = Registry();
  // Finds the first entry not less than the name: with Bridge and Tank held, Cannon goes in at
  // index 1.
  const auto at = std::lower_bound(registry.begin(), registry.end(), className,
                                   [](const DescClassInfo& info, const std::wstring& name) { return info.className < name; });
  if (at != registry.end() && at->className == className) return;
  registry.insert(at, DescClassInfo{className, exportKey, factory});
}

const std::vector<DescClassInfo>& RegisteredDescClasses() { return Registry(); }

const DescClassInfo* FindDescClass(const std::wstring& className) {
  for (const auto& info : Registry())
    if (info.className == className) return &info;
  return nullptr;
}

const DescClassInfo* FindDescClassByExportKey(const std::wstring& exportKey) {
  // The order is by class name, so a search by key has to be linear.
  for (const auto& info : Registry())
    if (info.exportKey == exportKey) return &info;
  return nullptr;
}

}  // namespace descs
