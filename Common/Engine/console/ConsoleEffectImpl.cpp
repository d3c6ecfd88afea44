/*
 * Unregisters a dying effect from its renderer, unless DetachRenderer cleared the pointer first.
 */
#include "Engine/console/ConsoleEffectImpl.h"

#include "Engine/console/ConsoleRenderer.h"

namespace render {

ConsoleEffectImpl::~ConsoleEffectImpl() {
  if (renderer_ != nullptr) renderer_->Unregister(*this);
}

}  // namespace render
