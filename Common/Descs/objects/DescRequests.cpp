/*
 * Routes requests for descriptors and scripts to functions installed through SetDescRequests. A
 * request whose function is not set raises a failure with the requested name.
 */
#include "Descs/objects/DescRequests.h"

#include <utility>

#include "Foundation/common/Exception.h"

namespace objects {

namespace {
DescRequests& Current() {
  static DescRequests requests;
  return requests;
}
}  // namespace

descs::BasicDescPtr RequestDesc(const std::wstring& name) {
  if (!Current().getDesc) throw common::failure(COMMON_HERE, L"No descriptor source for %s") % name;
  return Current().getDesc(name);
}

std::wstring RequestScript(const std::wstring& name) {
  if (!Current().getScript) throw common::failure(COMMON_HERE, L"No script source for %s") % name;
  return Current().getScript(name);
}

DescRequests SetDescRequests(DescRequests requests) {
  // Leaves the previous functions in the parameter, so the caller can restore them later.
  std::swap(requests, Current());
  return requests;
}

}  // namespace objects
