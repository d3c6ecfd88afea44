#pragma once
// What the after-load checks of the object descriptors ask of the descriptor cache: a descriptor by
// name, and a script's text by name. Each raises when the file cannot be had.
#include <functional>
#include <string>

#include "Descs/descs/BasicDesc.h"

namespace objects {

struct DescRequests {
  std::function<descs::BasicDescPtr(const std::wstring& name)> getDesc;
  std::function<std::wstring(const std::wstring& name)> getScript;
};

descs::BasicDescPtr RequestDesc(const std::wstring& name);
std::wstring RequestScript(const std::wstring& name);

// Installs who answers the requests; returns the previous one.
DescRequests SetDescRequests(DescRequests requests);

}  // namespace objects
