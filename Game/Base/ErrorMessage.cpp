/*
 * Picks an error's wide text by its dynamic type, so callers need not distinguish them.
 */
#include "Game/Base/ErrorMessage.h"

#include "Foundation/common/Exception.h"
#include "Platform/Text/CodePage.h"

std::wstring ErrorMessage(const std::exception& error) {
  if (const auto* own = dynamic_cast<const common::exception*>(&error)) return own->message();
  return platform::Utf8ToWideLossy(error.what());
}
